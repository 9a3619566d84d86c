#pragma once

// Who holds a serial device, found one way for `ports`, `doctor` and a port co2ctl could not
// open, so that all three agree on "in use" and name the same holder: the processes that have
// the device open (/proc, system_facts.h) and the lock file a serial line would meet, by each
// path the port is opened by (a COMn link's lock file is named after the link) and by the
// device node. Nothing is opened.

#include "doctor_checks.h"

#include "ports/port_access.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace diagnosis {

struct HeldDevice
{
    QString node;      // the device node, links followed
    QStringList paths; // the paths it is opened by besides the node: a COMn link, a by-id name
};

// For each device, in its order; /proc is looked through once for all of them.
QList<HolderFacts> findHolders(const QList<HeldDevice> &devices, ports::ListedPorts &listed,
                               const QString &procRoot = QStringLiteral("/proc"));
HolderFacts findHolders(const HeldDevice &device, ports::ListedPorts &listed,
                        const QString &procRoot = QStringLiteral("/proc"));

// Why a port did not open, with its holders named when another program holds it ("in use by
// minicom (process 812)"); else why as it is.
QString openRefusal(const QString &device, const QString &why);

} // namespace diagnosis
