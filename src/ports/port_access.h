#pragma once

// Whether a serial device can be opened now, and if not, why: what the port list's tool tips
// say of each entry, and what co2ctl's port listing and set-up check report.
//
// The check never opens the device. Opening a terminal raises its DTR and RTS lines and the
// last close drops them, which resets many boards that sit on a serial port (an Arduino, a
// 3D printer's controller): pointing at an entry of a list must not do that. It asks instead
// what an open would meet, in this order:
//
//   1. the path, followed through its links, names a file               else Missing
//   2. a /dev/ttyS node has a UART behind it (the system lists the port)  else Missing
//   3. this user may read and write the device (access(2), as open)       else NoPermission
//   4. no running program holds the port's lock file                      else InUse
//
// The lock file is the one a serial line takes when it opens a port, and whose presence makes
// its open fail (line/serial_lock.h). A lock whose writer has ended, or whose process number
// another program has taken since, is stale: the line takes it over, and the check counts
// the port free. A program that holds a port exclusively without a lock file (TIOCEXCL alone)
// shows only when the port is opened.
// Whether the device is a serial port at all is not looked at: that takes an open.
//
// On Windows only presence is known without an open (COMn among the ports the system lists):
// the check says Ok or Missing there.

#include "system_ports.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace ports {

enum class PortAccess {
    Ok,           // present, and nothing stands in the way of opening it
    Missing,      // no such device (or a /dev/ttyS node without a UART behind it)
    NoPermission, // present, but this user may not open it (on Linux: not in its group)
    InUse,        // present, but another program holds it
    Failed,       // present, but the system refuses it for another reason (see reason)
};

struct PortAccessReport
{
    PortAccess access = PortAccess::Missing;
    // The system's own words for what stands in the way, for instance "Permission denied";
    // empty when the access is Ok.
    QString reason;
    // InUse through a lock file: the holding process and its program's name, where the lock
    // file tells them (0 and empty otherwise). The process may be the caller itself, when it
    // has the port open.
    qint64 holderPid = 0;
    QString holderName;
    // The file that makes the port InUse, when it is a lock file.
    QString lockFile;
};

// The serial ports the system lists, asked for on first need and then kept. Listing them
// takes tens of milliseconds, so a series of checks (every entry of the port list as the
// window starts) shares one listing.
class ListedPorts
{
public:
    const QList<SerialPortInfo> &ports();

private:
    std::optional<QList<SerialPortInfo>> m_ports;
};

// The report for an error number: its access, and the system's words for it.
PortAccessReport refusedAccess(int error);

// What stands in the way of opening a device, from the error number an open (or access(2))
// gives: ENOENT, ENXIO, ENODEV and the like are Missing, EACCES and EPERM NoPermission,
// EBUSY InUse (a port held exclusively), anything else Failed. 0 is Ok.
PortAccess portAccessFromErrno(int error);

// What the check asks the system, replaceable for tests (root may open every file, so a
// refused permission can only be staged). Returns 0, or the error number of access(2) for
// read and write access to the path.
using AccessProbe = std::function<int(const QByteArray &path)>;
int systemAccessProbe(const QByteArray &path);

// The lock file a serial line takes for a device path (see above); empty when no lock folder
// is usable, in which case no port can be opened.
QString serialPortLockFile(const QString &devicePath);

// Whether the device at devicePath (a /dev path, a COMn link, on Windows "COMn") can be
// opened now. listed is consulted only for /dev/ttyS nodes.
PortAccessReport checkPortAccess(const QString &devicePath, ListedPorts &listed,
                                 const AccessProbe &probe = systemAccessProbe);
PortAccessReport checkPortAccess(const QString &devicePath);

} // namespace ports
