#pragma once

// The folder that holds comm.set and in which COMn links are looked up.
//
// A portable tool keeps its settings beside the executable: copied to another machine or a
// USB stick, the folder takes its port settings and links along. An installed tool's
// executable sits in a system folder shared by every user (and writable by root alone), so
// each user keeps their own settings in their configuration folder instead. Which of the two
// a build is, is decided when it is built (CO2_INSTALLED_LAYOUT, settingsLayoutOfThisBuild):
// a tool run as root could write anywhere, so whether it may write beside itself says
// nothing.
//
// co2tool and co2ctl share the folder: co2ctl's default port is what the window last saved,
// and a COMn link means the same device to both.

#include <QString>

namespace ports {

enum class SettingsLayout { Portable, Installed };

// Portable: the executable's folder. Installed: the user's configuration folder for the tool
// (on Linux ~/.config/co2tool, or under XDG_CONFIG_HOME), which need not exist yet; saving
// creates it. The Windows programs are portable builds: the installer puts them in the
// user's own %LOCALAPPDATA%\Programs\co2tool, and their settings beside them. Call once a
// QCoreApplication exists.
QString settingsDir(SettingsLayout layout);

// The layout the program calling it was built for. Inline, so that it is compiled into
// each program with that program's definitions.
inline SettingsLayout settingsLayoutOfThisBuild()
{
#ifdef CO2_INSTALLED_LAYOUT
    return SettingsLayout::Installed;
#else
    return SettingsLayout::Portable;
#endif
}

} // namespace ports
