#include "serial_lock.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace line {

QString serialLockFile(const QString &devicePath)
{
    // The port's name is its path without "/dev/", '/' made '_'; the folder is the first of
    // these that can be read and either holds that file already or can be written.
    QString name = devicePath.startsWith(QLatin1String("/dev/")) ? devicePath.mid(5) : devicePath;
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
