#include "line_rate.h"

// termios2 and its ioctl come from the kernel's headers, which clash with <termios.h>: this
// file includes nothing else.
#include <asm/ioctls.h>
#include <asm/termbits.h>

namespace sim {

extern "C" int ioctl(int fd, unsigned long request, ...);

int terminalBaudRate(int fd)
{
    // The kernel keeps c_ospeed as the rate in baud whichever way it was set.
    struct termios2 settings
    {};
    if (fd < 0 || ioctl(fd, TCGETS2, &settings) != 0)
        return 0;
    return int(settings.c_ospeed);
}

} // namespace sim
