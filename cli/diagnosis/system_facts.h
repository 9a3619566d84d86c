#pragma once

// What doctor finds out about a serial device from the system, for the rules of
// doctor_checks.h: who has it open (/proc), brltty and its udev rules, an FTDI adapter's
// latency timer (/sys), and this user's permission and groups. Nothing here opens the device.
//
// The folders are given, so that tests stand a scratch folder in for /, /sys and /proc: as
// root, a real check of permissions or of other users' processes would tell nothing.

#include "doctor_checks.h"

#include <QHash>
#include <QString>

namespace diagnosis {

struct SystemRoots
{
    QString root = QStringLiteral("/"); // for /etc, /run, /usr and /lib: brltty, udev rules
    QString sys = QStringLiteral("/sys");
    QString proc = QStringLiteral("/proc");
};

// The processes that have deviceNode (a /dev path, links followed) open, as proc's
// <pid>/fd links tell, but for selfPid; for a pseudo-terminal (/dev/pts/N) also but for the
// processes that made it (they hold its master, /dev/ptmx with tty-index N in fdinfo), whose
// own end it is. *notSeen counts the processes whose open files this user may not look at.
QList<Holder> deviceHolders(const QString &deviceNode, const QString &procRoot, qint64 selfPid,
                            int *notSeen);
// The same for several devices, /proc looked through once: the holders of each node that
// has any.
QHash<QString, QList<Holder>> deviceHoldersOf(const QStringList &deviceNodes,
                                              const QString &procRoot, qint64 selfPid,
                                              int *notSeen);

// brltty installed (its program in usr/bin, bin, usr/sbin or sbin under root), its udev
// rules in effect (a rule of /etc/udev/rules.d overrides one of the same name in /run, /usr/lib
// or /lib, and masks it when it leads to /dev/null or is empty), and whether they name the
// adapter vidPid ("1a86:7523"; empty when unknown).
BrlttyFacts brlttyFacts(const QString &root, const QString &vidPid);

// The latency timer of the USB serial adapter deviceNode (/dev/ttyUSB0), from
// <sys>/bus/usb-serial/devices/<name>/latency_timer.
LatencyFacts latencyFacts(const QString &sysRoot, const QString &deviceNode);

// This user, the device's owner, group and mode, and whether the user is in that group: in
// the group database, and in this login. accessError: access(2)'s answer for read and write.
PermissionFacts permissionFacts(const QString &deviceNode, int accessError);

// On Windows: the FTDI latency timer of the adapter Windows calls comName, from the registry
// (HKLM\SYSTEM\CurrentControlSet\Enum\FTDIBUS\<id>\0000\Device Parameters). Elsewhere
// nothing is found.
WindowsLatencyFacts windowsLatencyFacts(const QString &comName);

// Where a link leads, as the link says ("/dev/ttyUSB0", or a /proc fd link's "socket:[1234]",
// which leads nowhere); empty when path is no link.
QString rawLinkText(const QString &path);

} // namespace diagnosis
