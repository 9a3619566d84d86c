#include "com_device.h"

#include <QFileInfo>

namespace ports {

std::optional<ComTarget> comEntryTarget(const QDir &settings, int commPort)
{
    const QString entry = settings.filePath(QStringLiteral("COM%1").arg(commPort));
    const QFileInfo info(entry);
    // A link names a device; a plain file holds an address.
    if (info.isSymLink())
        return ComTarget{entry, false, {}, {}, {}};
    if (info.isFile())
        return addressFileTarget(entry);
    if (info.exists())
        return ComTarget{entry, false, {}, {}, {}};
    return std::nullopt;
}

QString systemComDevice(int commPort)
{
    struct Range
    {
        int first, last;
        const char *prefix;
    };
    static constexpr Range ranges[]
        = {{1, 4, "/dev/ttyS"}, {5, 12, "/dev/ttyUSB"}, {13, 16, "/dev/ttyACM"}};
    for (const Range &r : ranges) {
        if (commPort >= r.first && commPort <= r.last)
            return QLatin1String(r.prefix) + QString::number(commPort - r.first);
    }
    return {};
}

int lastComNumber()
{
    return 16;
}

PortSystem portSystem()
{
    return PortSystem::Linux;
}

} // namespace ports
