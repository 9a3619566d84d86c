#include "com_mapping.h"

#include <QDir>
#include <QFileInfo>

ComMapping::ComMapping(QString toolDir)
    : m_toolDir(std::move(toolDir))
{}

QString ComMapping::devicePath(int commPort) const
{
    if (commPort < 1)
        return {};
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(commPort);
#else
    const QString link = QDir(m_toolDir).filePath(QStringLiteral("COM%1").arg(commPort));
    if (QFileInfo(link).isSymLink() || QFileInfo::exists(link))
        return link;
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
#endif
}

bool ComMapping::isPresent(int commPort, ListedPorts &listed) const
{
    return checkPortAccess(devicePath(commPort), listed).access != PortAccess::Missing;
}
