#include "com_mapping.h"

#include "com_device.h"

#include "line/line_address.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace ports {

namespace {

// An address is one short line; a larger file is not one, and is not read whole.
constexpr qint64 kLongestAddressFile = 1024;
constexpr qsizetype kShownText = 60;

} // namespace

std::optional<int> comNumberOf(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^(?:\\\\\\\\\\.\\\\)?COM([0-9]{1,3})$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const auto match = form.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const int n = match.captured(1).toInt();
    if (n < 1 || n > lastComNumber())
        return std::nullopt;
    return n;
}

// The address a COMn file holds, the port of this computer it names, or why it holds
// neither.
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
    if (const auto n = comNumberOf(text)) {
        target.device = systemComDevice(*n);
        target.namedPort = *n;
        target.fileText.clear();
        if (target.device.isEmpty())
            target.problem = QStringLiteral("COM%1 stands for no device here").arg(*n);
        return target;
    }
    if (!line::isNetworkAddress(text)) {
        target.problem = text.isEmpty()
                             ? QStringLiteral("the file is empty")
                             : QStringLiteral("'%1' is no network address (%2) nor a COM port "
                                              "of this computer (COM1-COM%3)")
                                   .arg(target.fileText, line::lineAddressForms())
                                   .arg(lastComNumber());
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

bool ComMapping::isFreeSlot(int commPort, ListedPorts &listed) const
{
    const QDir settings(m_toolDir);
    if (comEntryTarget(settings, commPort)
        || QFileInfo::exists(settings.filePath(addressFileName(commPort))))
        return false;
    const QString own = systemComDevice(commPort);
    return own.isEmpty() || checkPortAccess(own, listed).access == PortAccess::Missing;
}

bool ComMapping::isPresent(int commPort, ListedPorts &listed) const
{
    const ComTarget t = target(commPort);
    if (t.isAddress || t.device.isEmpty())
        return false;
    return checkPortAccess(t.device, listed).access != PortAccess::Missing;
}

} // namespace ports
