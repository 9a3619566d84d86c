#pragma once

// The folder that holds comm.set and in which COMn links are looked up.
//
// A portable tool keeps its settings beside the executable: copied to another machine or a
// USB stick, the folder takes its port settings and links along. An installed tool's
// executable sits in a system folder shared by every user (and writable by root alone), so
// each user keeps their own settings in their configuration folder instead. Which of the two
// a build is, is decided when it is built (main.cpp, CO2_INSTALLED_LAYOUT): a tool run as root
// could write anywhere, so whether it may write beside itself says nothing.

#include <QString>

enum class SettingsLayout { Portable, Installed };

// Portable: the executable's folder. Installed: the user's configuration folder for the
// application (on Linux ~/.config/co2tool, or under XDG_CONFIG_HOME), which need not exist
// yet; saving creates it. Call after QApplication set the application name.
QString settingsDir(SettingsLayout layout);
