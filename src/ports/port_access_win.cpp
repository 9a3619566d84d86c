// Whether a device can be opened, on Windows: only whether the system lists the port is
// known without opening it (no API names the program that holds a port).

#include "port_access.h"

#include <algorithm>
#include <cerrno>

namespace ports {

int systemAccessProbe(const QByteArray &)
{
    return 0;
}

PortAccessReport checkPortAccess(const QString &devicePath, ListedPorts &listed,
                                 const AccessProbe &)
{
    if (devicePath.isEmpty())
        return refusedAccess(ENOENT);
    const auto &ports = listed.ports();
    const bool present = std::any_of(ports.begin(), ports.end(), [&](const SerialPortInfo &p) {
        return p.name.compare(devicePath, Qt::CaseInsensitive) == 0;
    });
    return present ? PortAccessReport{PortAccess::Ok, {}, 0, {}, {}} : refusedAccess(ENOENT);
}

} // namespace ports
