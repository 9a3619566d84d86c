#include "port_identity.h"
#include "system_ports.h"

#include <QFileInfo>

#include <algorithm>

namespace ports {

// A COM port is no file: it is there when the system lists it.
bool devicePresent(const QString &path)
{
    const QList<SerialPortInfo> listed = systemSerialPorts();
    return std::any_of(listed.begin(), listed.end(),
                       [&](const SerialPortInfo &p) {
                           return p.name.compare(path, Qt::CaseInsensitive) == 0;
                       })
           || QFileInfo::exists(path);
}

} // namespace ports
