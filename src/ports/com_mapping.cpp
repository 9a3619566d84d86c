#include "com_mapping.h"

#include "com_device.h"

#include "line/line_address.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ports {

namespace {

// An address is one short line; a larger file is not one, and is not read whole.
constexpr qint64 kLongestAddressFile = 1024;
constexpr qsizetype kShownText = 60;

} // namespace

// The address a COMn file holds, or why it holds none.
ComTarget addressFileTarget(const QString &path)
{
    ComTarget target;
    target.file = path;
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

QString addressFileName(int commPort)
{
    return QStringLiteral("COM%1-address.txt").arg(commPort);
}

ComMapping::ComMapping(QString toolDir)
    : m_toolDir(std::move(toolDir))
{}

ComTarget ComMapping::target(int commPort) const
{
    if (commPort < 1)
        return {};
    const QDir settings(m_toolDir);
    if (auto entry = comEntryTarget(settings, commPort))
        return *entry;
    const QString addressFile = settings.filePath(addressFileName(commPort));
    if (QFileInfo(addressFile).isFile())
        return addressFileTarget(addressFile);
    ComTarget system;
    system.device = systemComDevice(commPort);
    return system;
}

bool ComMapping::isPresent(int commPort, ListedPorts &listed) const
{
    const ComTarget t = target(commPort);
    if (t.isAddress || t.device.isEmpty())
        return false;
    return checkPortAccess(t.device, listed).access != PortAccess::Missing;
}

} // namespace ports
