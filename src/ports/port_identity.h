#pragma once

// The names a serial device goes by, and where it is once it has come back.
//
// A USB adapter's number (/dev/ttyUSB0, ttyUSB1, ...) is handed out in the order adapters
// appear: it can differ after a reboot or when the adapter is plugged in again, and another
// adapter may take it meanwhile. udev also links each adapter under a name made of its maker,
// model and serial number in /dev/serial/by-id, and that name stays. A program that waits for
// an adapter to come back looks for that name.

#include <QHash>
#include <QString>

#include <optional>

namespace ports {

inline constexpr char kSerialByIdDir[] = "/dev/serial/by-id";

// Every link of byIdDir by the device it leads to: canonical device path -> the link's path.
// byIdDir stands for /dev/serial/by-id (tests give a folder of their own).
QHash<QString, QString> byIdLinks(const QString &byIdDir = QLatin1String(kSerialByIdDir));

// The /dev/serial/by-id link that leads to the device devicePath leads to; empty when none
// does (a pseudo-terminal, a PC's own port, an adapter without udev's links).
QString byIdPathOf(const QString &devicePath,
                   const QString &byIdDir = QLatin1String(kSerialByIdDir));

// What to look for when a device has gone away.
struct PortIdentity
{
    QString path; // the path it was opened by
    QString byId; // its stable name, when it is to be followed; empty: the path alone
};

// The path to open for the device now, or nothing while it is away. With a by-id name, the
// device is the adapter of that name, whatever number it has now: the path it was opened by
// when that leads to the adapter again (so that the lock file is the one every program takes
// for it), else the device the name leads to; the old path alone, leading to another adapter,
// is not it. Without one, the path, once it leads to a device again.
std::optional<QString> whereNow(const PortIdentity &identity);

// Whether a device is there now: its path leads to a node (Linux), the system lists the COM
// port (Windows: port_identity_win.cpp).
bool devicePresent(const QString &path);

} // namespace ports
