/*
 * Lists the running system's ports by reading sysfs at /sys.
 */
#include "system_ports.h"

namespace ports {

QList<SerialPortInfo> systemSerialPorts()
{
    return serialPortsInSysfs(QStringLiteral("/sys"));
}

} // namespace ports
