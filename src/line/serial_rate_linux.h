#pragma once

// Sets a terminal's rate as a number of baud, whether or not it has a B constant (14400 has
// none), through termios2. This is in a file of its own because the kernel headers that define
// termios2 clash with <termios.h>.

namespace line {

// Sets both directions of the open terminal fd to baud. Returns false if the driver refuses.
bool setTerminalRate(int fd, int baud);

} // namespace line
