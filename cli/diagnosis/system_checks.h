#pragma once

// The checks of a device of this computer that ask its system, in doctor's order: on Linux
// the permission, the holders, brltty and the FTDI latency timer (system_checks_posix.cpp);
// on Windows the latency timer, and the others said skipped, with why (system_checks_win.cpp).

#include "doctor_checks.h"

#include "ports/port_access.h"

#include <QList>

namespace diagnosis {

// Whether a missing device's advice is Windows'.
bool windowsDevice();

// path: as the port names it; node: the device it leads to; present: whether it is there.
QList<CheckLine> systemChecks(const QString &path, const QString &node, bool present,
                              ports::ListedPorts &listed);

} // namespace diagnosis
