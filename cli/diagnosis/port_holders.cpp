/*
 * Joins two signs that a device is held: its open files, looked up once for all nodes together,
 * and a lock check by each path. Results keep the order of the devices given, one for each. A
 * refused open goes through the same search, and its text is replaced only when a holder can be
 * named.
 */
#include "port_holders.h"

#include "output/device_text.h"
#include "system_facts.h"

#include <QCoreApplication>

using namespace output;

namespace diagnosis {

QList<HolderFacts> findHolders(const QList<HeldDevice> &devices, ports::ListedPorts &listed,
                               const QString &procRoot)
{
    QStringList nodes;
    for (const HeldDevice &d : devices)
        nodes << d.node;
    int notSeen = 0;
    const QHash<QString, QList<Holder>> processes
        = deviceHoldersOf(nodes, procRoot, QCoreApplication::applicationPid(), &notSeen);
    QList<HolderFacts> facts;
    for (const HeldDevice &d : devices) {
        HolderFacts f;
        f.device = d.node;
        f.holders = processes.value(d.node);
        // One count for the whole look, so each device gets the same number.
        f.processesNotSeen = notSeen;
        // The node comes last, and the first path found in use supplies the report; with none,
        // lock keeps its default.
        for (const QString &path : d.paths + QStringList{d.node}) {
            const ports::PortAccessReport access = ports::checkPortAccess(path, listed);
            if (access.access == ports::PortAccess::InUse) {
                f.lock = access;
                break;
            }
        }
        facts << f;
    }
    return facts;
}

HolderFacts findHolders(const HeldDevice &device, ports::ListedPorts &listed,
                        const QString &procRoot)
{
    return findHolders(QList<HeldDevice>{device}, listed, procRoot).first();
}

QString openRefusal(const QString &device, const QString &why)
{
    const QString node = deviceNodeOf(device);
    // Only an absolute path can be looked up here; for anything else the reason stands as given.
    if (node.isEmpty() || !node.startsWith(QLatin1Char('/')))
        return why;
    ports::ListedPorts listed;
    // A device that is not there, or that this user may not open, has that for its reason.
    const ports::PortAccess access = ports::checkPortAccess(device, listed).access;
    if (access == ports::PortAccess::Missing || access == ports::PortAccess::NoPermission)
        return why;
    const QStringList held = heldBy(findHolders(HeldDevice{node, {device}}, listed));
    if (held.isEmpty())
        return why;
    return QStringLiteral("in use by %1").arg(held.join(QLatin1String(", ")));
}

} // namespace diagnosis
