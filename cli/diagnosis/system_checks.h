#pragma once

// The checks of a device of this computer that ask its system, in doctor's order: on Linux
// the permission, the holders, brltty and the FTDI latency timer (system_checks_posix.cpp);
// on Windows the holder, said skipped with why, and the latency timer (system_checks_win.cpp):
// a Windows user is not shown Linux's permissions or brltty.

#include "doctor_checks.h"

#include "ports/port_access.h"

#include <QList>

namespace diagnosis {

// Whether a missing device's advice is Windows'.
bool windowsDevice();

// The names of systemChecks' rows, in their order.
QStringList systemCheckNames();

// path: as the port names it; node: the device it leads to; present: whether it is there.
QList<CheckLine> systemChecks(const QString &path, const QString &node, bool present,
                              ports::ListedPorts &listed);

} // namespace diagnosis
