#pragma once

// The lock file a program takes while it has a serial port open, by the old UUCP custom that
// terminal programs, Qt's serial port and this tool share: "LCK..ttyUSB0" in /var/lock (or the
// first usable of its other folders). It is named after the device the path leads to, so a
// COMn link, a /dev/serial/by-id/ name and /dev/ttyUSB0 share one lock ("LCK..ttyUSB0"; a
// pseudo-terminal gives "LCK..pts_3"). It holds the process number, the program's name and the
// host (QLockFile's format). Being a file, it stops root as well. Linux only: Windows itself
// refuses a second open of a COM port.

#include <QString>

namespace line {

// The lock file for a device path; empty when no lock folder is usable.
QString serialLockFile(const QString &devicePath);

} // namespace line
