#include "read_wake.h"

#include <QSerialPort>

#ifdef Q_OS_UNIX
#include <termios.h>
#endif

#include <algorithm>

namespace line {

int applyReadWakeThreshold(QSerialPort &port, int bytes, int current)
{
#ifdef Q_OS_UNIX
    const int wanted = std::clamp(bytes, 1, 255);
    if (!port.isOpen() || wanted == current)
        return current;
    termios settings{};
    const int fd = int(port.handle());
    if (fd < 0 || ::tcgetattr(fd, &settings) != 0)
        return current;
    settings.c_cc[VMIN] = cc_t(wanted);
    settings.c_cc[VTIME] = 0;
    return ::tcsetattr(fd, TCSANOW, &settings) == 0 ? wanted : current;
#else
    Q_UNUSED(port)
    Q_UNUSED(bytes)
    return current;
#endif
}

} // namespace line
