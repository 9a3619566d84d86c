#include "com_mapping.h"

#include "line/line_address.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// An address is one short line; a larger file is not one, and is not read whole.
constexpr qint64 kLongestAddressFile = 1024;
constexpr qsizetype kShownText = 60;

// The address a COMn file holds, or why it holds none.
ComTarget addressFile(const QString &path)
{
    ComTarget target;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        target.problem = file.errorString();
        return target;
    }
    const QString text = QString::fromUtf8(file.read(kLongestAddressFile)).trimmed();
    target.fileText = text.size() > kShownText ? text.left(kShownText) + u'…' : text;
    if (!line::isNetworkAddress(text)) {
        target.problem = text.isEmpty() ? QStringLiteral("the file is empty")
                                        : QStringLiteral("'%1' is no network address (%2)")
                                              .arg(target.fileText, line::lineAddressForms());
        return target;
    }
    const auto address = line::parseLineAddress(text, &target.problem);
    if (address) {
        target.device = address->text();
        target.isAddress = true;
        target.fileText.clear();
    }
    return target;
}

} // namespace

ComMapping::ComMapping(QString toolDir)
    : m_toolDir(std::move(toolDir))
{}

ComTarget ComMapping::target(int commPort) const
{
    if (commPort < 1)
        return {};
    const QString entry = QDir(m_toolDir).filePath(QStringLiteral("COM%1").arg(commPort));
    const QFileInfo info(entry);
    // A link names a device; a plain file holds an address (on every system: a bus behind a
    // gateway is reached the same way from Windows).
    if (!info.isSymLink() && info.isFile())
        return addressFile(entry);
#ifdef Q_OS_WIN
    return {QStringLiteral("COM%1").arg(commPort)};
#else
    if (info.isSymLink() || info.exists())
        return {entry};
    struct Range
    {
        int first, last;
        const char *prefix;
    };
    static constexpr Range ranges[]
        = {{1, 4, "/dev/ttyS"}, {5, 12, "/dev/ttyUSB"}, {13, 16, "/dev/ttyACM"}};
    for (const Range &r : ranges) {
        if (commPort >= r.first && commPort <= r.last)
            return {QLatin1String(r.prefix) + QString::number(commPort - r.first)};
    }
    return {};
#endif
}

bool ComMapping::isPresent(int commPort, ListedPorts &listed) const
{
    const ComTarget t = target(commPort);
    if (t.isAddress || t.device.isEmpty())
        return false;
    return checkPortAccess(t.device, listed).access != PortAccess::Missing;
}
