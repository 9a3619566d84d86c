#include "port_listing.h"

#include "port_holders.h"

#include "line/line_address.h"
#include "output/device_text.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace diagnosis {

namespace {

const ports::SerialPortInfo *infoOf(const QString &device, ports::ListedPorts &listed)
{
    for (const ports::SerialPortInfo &p : listed.ports()) {
        if (output::deviceNodeOf(p.systemLocation) == device)
            return &p;
    }
    return nullptr;
}

} // namespace

AdapterFacts adapterOf(const QString &device, ports::ListedPorts &listed,
                       const QHash<QString, QString> &byIds)
{
    const QString node = output::deviceNodeOf(device);
    AdapterFacts facts;
    facts.byId = byIds.value(node);
    if (const ports::SerialPortInfo *info = infoOf(node, listed)) {
        facts.description = info->description;
        facts.serial = info->serialNumber;
        facts.vidPid = info->vidPidText();
    }
    return facts;
}

QList<ListedPort> listPorts(const ports::ComMapping &mapping, ports::ListedPorts &listed,
                            const QString &byIdDir, const QString &procRoot)
{
    const QHash<QString, QString> byIds = ports::byIdLinks(byIdDir);
    QList<ListedPort> ports;
    QList<QStringList> paths;   // each entry's paths to check its access by
    QList<bool> ofThisComputer; // false: a COMn file's address, or a file that holds none
    const auto entryFor = [&](const QString &device) -> qsizetype {
        for (qsizetype i = 0; i < ports.size(); ++i) {
            if (ports[i].device == device && ofThisComputer[i])
                return i;
        }
        ports.append(ListedPort{
            {}, device, adapterOf(device, listed, byIds), ports::PortAccess::Missing, {}});
        paths.append(QStringList{});
        ofThisComputer.append(true);
        return ports.size() - 1;
    };
    const auto addFileEntry = [&](const ListedPort &entry) {
        ports.append(entry);
        paths.append(QStringList{});
        ofThisComputer.append(false);
    };

    // COM numbers first: a COMn link is checked by its own path, whose lock file is the one
    // a program that opens COMn takes.
    const QString settings = QDir(mapping.toolDir()).absolutePath();
    for (int n = 1; n <= ports::kWindowPorts; ++n) {
        const ports::ComTarget target = mapping.target(n);
        const QString name = QStringLiteral("COM%1").arg(n);
        if (target.isAddress) {
            ListedPort entry{{name}, target.device, {}, ports::PortAccess::Missing, {}, true};
            if (const auto address = line::parseLineAddress(target.device))
                entry.adapter.description = output::networkBoxText(address->kind);
            addFileEntry(entry);
            continue;
        }
        if (!target.problem.isEmpty()) {
            // A COMn file that stands for nothing: shown where it is and why, as the window's
            // tool tip shows it, so that it is found before a command says it cannot open.
            ListedPort entry{{name}, output::nativePath(target.file), {}, ports::PortAccess::Missing, {}};
            entry.adapter.description = target.problem;
            addFileEntry(entry);
            continue;
        }
        const QString path = target.device;
        if (path.isEmpty())
            continue;
        const QFileInfo info(path);
        // Made for COMn: a link in the settings folder, or a COMn file naming a port.
        const bool madeForIt
            = target.namedPort > 0 || (info.isAbsolute() && info.absolutePath() == settings);
        if (!mapping.isPresent(n, listed)) {
            // The usual devices that are not there are no ports; a link made for COMn is.
            if (!madeForIt)
                continue;
            const qsizetype i = entryFor(info.isSymLink() ? info.symLinkTarget() : path);
            ports[i].comNames << name;
            paths[i] << path;
            continue;
        }
        const qsizetype i = entryFor(output::deviceNodeOf(path));
        ports[i].comNames << name;
        paths[i] << path;
    }
    // A port the system numbers beyond the window's list (Windows' COM17 and up) goes by its
    // own name too, after the slot that leads to it.
    for (const ports::SerialPortInfo &p : listed.ports()) {
        const qsizetype i = entryFor(output::deviceNodeOf(p.systemLocation));
        const auto own = ports::comNumberOf(p.name);
        if (own && *own > ports::kWindowPorts && !ports[i].comNames.contains(p.name))
            ports[i].comNames << p.name;
    }

    QList<qsizetype> checked; // the entries of this computer's devices, in order
    QList<HeldDevice> devices;
    for (qsizetype i = 0; i < ports.size(); ++i) {
        if (!ofThisComputer[i])
            continue;
        checked << i;
        devices << HeldDevice{ports[i].device, paths[i]};
    }
    const QList<HolderFacts> holders = findHolders(devices, listed, procRoot);
    for (qsizetype k = 0; k < checked.size(); ++k) {
        ListedPort &port = ports[checked[k]];
        // The first path by which it does not open says why; the device itself last.
        ports::PortAccess access = ports::PortAccess::Ok;
        for (const QString &path : paths[checked[k]] + QStringList{port.device}) {
            access = ports::checkPortAccess(path, listed).access;
            if (access != ports::PortAccess::Ok)
                break;
        }
        // Held as doctor finds it: a process with it open, or a lock file.
        const QStringList held = heldBy(holders[k]);
        if (access == ports::PortAccess::Ok && !held.isEmpty())
            access = ports::PortAccess::InUse;
        port.access = access;
        if (access == ports::PortAccess::InUse)
            port.holder = held.join(QLatin1String(", "));
    }

    QCollator natural;
    natural.setNumericMode(true);
    std::stable_sort(ports.begin(), ports.end(), [&](const ListedPort &a, const ListedPort &b) {
        if (a.comNames.isEmpty() != b.comNames.isEmpty())
            return !a.comNames.isEmpty();
        if (a.comNames.isEmpty())
            return natural.compare(a.device, b.device) < 0;
        // The window's slots in their order, then the ports it reaches by no slot.
        const bool aSlot = ports::comNumberOf(a.comNames.first()).value_or(0) <= ports::kWindowPorts;
        const bool bSlot = ports::comNumberOf(b.comNames.first()).value_or(0) <= ports::kWindowPorts;
        if (aSlot != bSlot)
            return aSlot;
        return aSlot ? false : natural.compare(a.comNames.first(), b.comNames.first()) < 0;
    });
    return ports;
}

QString accessText(const ListedPort &port)
{
    if (port.onNetwork)
        return QStringLiteral("not checked");
    switch (port.access) {
    case ports::PortAccess::Ok:
        return QStringLiteral("ok");
    case ports::PortAccess::Missing:
        return QStringLiteral("missing");
    case ports::PortAccess::NoPermission:
        return QStringLiteral("no permission");
    case ports::PortAccess::InUse:
        return QStringLiteral("in use");
    case ports::PortAccess::Failed:
        break;
    }
    return QStringLiteral("failed");
}

QStringList portColumns(ports::PortSystem system)
{
    QStringList columns{QStringLiteral("port"),        QStringLiteral("device"),
                        QStringLiteral("by_id"),       QStringLiteral("description"),
                        QStringLiteral("vid_pid"),     QStringLiteral("serial"),
                        QStringLiteral("access"),      QStringLiteral("holder")};
    // Windows has no stable by-id names: the column would always be empty.
    if (system == ports::PortSystem::Windows)
        columns.removeOne(QStringLiteral("by_id"));
    return columns;
}

QStringList unreachedPorts(const QList<ListedPort> &listed)
{
    QStringList unreached;
    for (const ListedPort &p : listed) {
        if (p.comNames.size() == 1
            && ports::comNumberOf(p.comNames.first()).value_or(0) > ports::kWindowPorts)
            unreached << p.comNames.first();
    }
    return unreached;
}

} // namespace diagnosis
