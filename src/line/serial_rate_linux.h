#pragma once

// A terminal's rate as a number of baud, whether or not it has a B-constant (14400 has none):
// through termios2, which is set apart in a file of its own because the kernel's headers that
// define it clash with <termios.h>.

namespace line {

// Sets both directions of the open terminal fd to baud. False when the driver refuses.
bool setTerminalRate(int fd, int baud);

} // namespace line
