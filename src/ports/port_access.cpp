#include "port_access.h"

#include "line/serial_lock.h"

#include <cerrno>
#include <cstring>

namespace ports {

PortAccessReport refusedAccess(int error)
{
    return {portAccessFromErrno(error), QString::fromLocal8Bit(std::strerror(error)), 0, {}, {}};
}

const QList<SerialPortInfo> &ListedPorts::ports()
{
    if (!m_ports)
        m_ports = systemSerialPorts();
    return *m_ports;
}

PortAccess portAccessFromErrno(int error)
{
    switch (error) {
    case 0:
        return PortAccess::Ok;
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
    case ENXIO: // the node is there, the device behind it is not (an adapter pulled)
    case ENODEV:
    case EIO: // a /dev/ttyS node without a UART
        return PortAccess::Missing;
    case EACCES:
    case EPERM:
        return PortAccess::NoPermission;
    case EBUSY: // held exclusively (TIOCEXCL) by another program
        return PortAccess::InUse;
    default:
        return PortAccess::Failed;
    }
}

QString serialPortLockFile(const QString &devicePath)
{
    return line::serialLockFile(devicePath);
}

PortAccessReport checkPortAccess(const QString &devicePath)
{
    ListedPorts listed;
    return checkPortAccess(devicePath, listed);
}

} // namespace ports
