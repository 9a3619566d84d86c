/*
 * Picks the settings folder's path from the layout alone; it neither creates the folder nor checks
 * it.
 */
#include "settings_dir.h"

#include <QCoreApplication>
#include <QStandardPaths>

QString settingsDir(SettingsLayout layout)
{
    switch (layout) {
    case SettingsLayout::Installed:
        return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    case SettingsLayout::Portable:
        break;
    }
    return QCoreApplication::applicationDirPath();
}
