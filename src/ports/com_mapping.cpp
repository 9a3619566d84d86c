#include "com_mapping.h"

#include <QDir>
#include <QFileInfo>

const QList<QSerialPortInfo> &ListedPorts::ports()
{
    if (!m_ports)
        m_ports = QSerialPortInfo::availablePorts();
    return *m_ports;
}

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
    const QString path = devicePath(commPort);
    if (path.isEmpty())
        return false;
#ifdef Q_OS_WIN
    const auto &ports = listed.ports();
    return std::any_of(ports.begin(), ports.end(),
                       [&](const QSerialPortInfo &p) { return p.portName() == path; });
#else
    // /dev/ttyS0-3 exist as device nodes on most PCs with or without a UART behind them;
    // QSerialPortInfo only lists those that have one.
    const QString target = QFileInfo(path).canonicalFilePath();
    if (target.isEmpty())
        return false;
    if (!target.startsWith(QLatin1String("/dev/ttyS")))
        return true;
    const auto &ports = listed.ports();
    return std::any_of(ports.begin(), ports.end(),
                       [&](const QSerialPortInfo &p) { return p.systemLocation() == target; });
#endif
}
