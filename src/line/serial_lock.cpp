#include "serial_lock.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace line {

QString serialLockFile(const QString &devicePath)
{
    // The lock is named after the device the path resolves to: a COMn link, a /dev/serial/by-id/
    // name and /dev/ttyUSB0 are one port, so they share one lock. A path that resolves to
    // nothing keeps its own name.
    const QString canonical = QFileInfo(devicePath).canonicalFilePath();
    const QString device = canonical.isEmpty() ? devicePath : canonical;
    // The lock's name is the device's path without "/dev/", with '/' replaced by '_'. The
    // folder is the first of these that is readable and either already holds that file or is
    // writable.
    QString name = device.startsWith(QLatin1String("/dev/")) ? device.mid(5) : device;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.prepend(QLatin1String("/LCK.."));
    const QString folders[] = {
        QStringLiteral("/var/lock"),
        QStringLiteral("/etc/locks"),
        QStringLiteral("/var/spool/locks"),
        QStringLiteral("/var/spool/uucp"),
        QStringLiteral("/tmp"),
        QStringLiteral("/var/tmp"),
        QStringLiteral("/var/lock/lockdev"),
        QStringLiteral("/run/lock"),
        QStandardPaths::writableLocation(QStandardPaths::TempLocation),
    };
    for (const QString &folder : folders) {
        const QFileInfo info(folder);
        if (info.isReadable() && (QFileInfo::exists(folder + name) || info.isWritable()))
            return folder + name;
    }
    return {};
}

} // namespace line
