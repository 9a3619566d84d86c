/*
 * Matches names by comparing canonical paths, so a link and the node it leads to count as one
 * device.
 */
#include "port_identity.h"

#include <QDir>
#include <QFileInfo>

namespace ports {

QHash<QString, QString> byIdLinks(const QString &byIdDir)
{
    QHash<QString, QString> links;
    const QDir dir(byIdDir);
    // System admits links to device nodes, which Files alone leaves out.
    for (const QFileInfo &entry :
         dir.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString device = entry.canonicalFilePath();
        // A dangling link resolves to empty and is skipped; of two links to one device, the first
        // by name wins.
        if (!device.isEmpty() && !links.contains(device))
            links.insert(device, entry.absoluteFilePath());
    }
    return links;
}

QString byIdPathOf(const QString &devicePath, const QString &byIdDir)
{
    const QString device = QFileInfo(devicePath).canonicalFilePath();
    if (device.isEmpty())
        return {};
    return byIdLinks(byIdDir).value(device);
}

std::optional<QString> whereNow(const PortIdentity &identity)
{
    if (!identity.byId.isEmpty()) {
        const QString adapter = QFileInfo(identity.byId).canonicalFilePath();
        if (adapter.isEmpty())
            return std::nullopt;
        // Opened as /dev/ttyUSB0, adapter now at /dev/ttyUSB1: the paths differ, so /dev/ttyUSB1
        // is returned.
        if (QFileInfo(identity.path).canonicalFilePath() == adapter)
            return identity.path;
        return adapter;
    }
    if (devicePresent(identity.path))
        return identity.path;
    return std::nullopt;
}

} // namespace ports
