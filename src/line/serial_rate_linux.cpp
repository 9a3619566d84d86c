#include "serial_rate_linux.h"

// termios2 and its ioctls come from the kernel's headers, which clash with <termios.h>: this
// file includes nothing else.
#include <asm/ioctls.h>
#include <asm/termbits.h>

extern "C" int ioctl(int fd, unsigned long request, ...);

namespace line {

bool setTerminalRate(int fd, int baud)
{
    struct termios2 settings
    {};
    if (baud <= 0 || ioctl(fd, TCGETS2, &settings) != 0)
        return false;
    settings.c_cflag &= ~tcflag_t(CBAUD | (CBAUD << IBSHIFT));
    settings.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    settings.c_ispeed = speed_t(baud);
    settings.c_ospeed = speed_t(baud);
    return ioctl(fd, TCSETS2, &settings) == 0;
}

} // namespace line
