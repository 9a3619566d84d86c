/*
 * Puts ports, paths and network addresses into the form people and scripts read. Only deviceNodeOf
 * asks the file system; portAndNode builds on it, and the other two work on their argument alone.
 */
#include "device_text.h"

#include <QDir>
#include <QFileInfo>

namespace output {

QString deviceNodeOf(const QString &path)
{
    if (path.isEmpty())
        return path;
    // canonicalFilePath follows links and is empty for what does not exist, hence the way back to
    // the path as given.
    const QString node = QFileInfo(path).canonicalFilePath();
    return node.isEmpty() ? path : node;
}

QString portAndNode(const QString &name, const QString &path)
{
    const QString node = deviceNodeOf(path);
    // A port given by its node's own name is shown once, not as "/dev/ttyUSB0 (/dev/ttyUSB0)".
    return node.isEmpty() || node == name ? name : QStringLiteral("%1 (%2)").arg(name, node);
}

QString nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString networkBoxText(line::LineAddress::Kind kind)
{
    switch (kind) {
    case line::LineAddress::Kind::ModbusTcp:
        return QStringLiteral("a Modbus TCP gateway or device");
    case line::LineAddress::Kind::RtuOverTcp:
        return QStringLiteral("a serial server in raw mode");
    case line::LineAddress::Kind::Rfc2217:
        return QStringLiteral("a serial server with RFC 2217 control");
    case line::LineAddress::Kind::Serial:
        break;
    }
    return {};
}

} // namespace output
