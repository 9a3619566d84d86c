#pragma once

// The lock file a program holds while it has a serial port open, by the old UUCP convention
// that terminal programs, Qt's serial port and this tool share: "LCK..ttyUSB0" in /var/lock (or
// the first usable of the other folders). It is named after the device the path resolves to, so
// a COMn link, a /dev/serial/by-id/ name and /dev/ttyUSB0 share one lock ("LCK..ttyUSB0"; a
// pseudo-terminal gives "LCK..pts_3"). It holds the process number, the program's name and the
// host (QLockFile's format). Since it is a file, it keeps out root as well. Linux only: Windows
// itself refuses a second open of a COM port.

#include <QString>

namespace line {

// The lock file for a device path; empty when no lock folder is usable.
QString serialLockFile(const QString &devicePath);

} // namespace line
