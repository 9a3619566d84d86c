#pragma once

namespace sim {

// The baud rate a program on the other side of the terminal has set, as a number: 9600,
// or 14400, which has no B-constant and is set through termios2 (as the tools' own serial
// line sets it). 0 when it cannot be read.
int terminalBaudRate(int fd);

} // namespace sim
