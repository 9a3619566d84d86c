#pragma once

// What a COM number means on this system, beyond the address files every system reads
// (com_mapping.h): com_device_posix.cpp for Linux, com_device_win.cpp for Windows.

#include "com_mapping.h"

#include <QDir>

#include <optional>

namespace ports {

// The entry named COMn in the settings folder, where the system allows one (Linux: a link to
// a device, or a file holding an address); nothing where there is none.
std::optional<ComTarget> comEntryTarget(const QDir &settings, int commPort);

// The system's own device for COMn; empty when the number stands for none.
QString systemComDevice(int commPort);

// A file's address, or why it holds none (com_mapping.cpp).
ComTarget addressFileTarget(const QString &path);

} // namespace ports
