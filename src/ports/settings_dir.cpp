#include "settings_dir.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace ports {

QString settingsDir(SettingsLayout layout)
{
    switch (layout) {
    case SettingsLayout::Installed:
        // Named after the window tool whichever program asks: co2ctl reads the same folder.
        return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
            .filePath(QStringLiteral("co2tool"));
    case SettingsLayout::Portable:
        break;
    }
    return QCoreApplication::applicationDirPath();
}

} // namespace ports
