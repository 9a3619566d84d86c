#pragma once

// What `ports` lists, and what survey's rows tell of the adapter: every serial port the
// system has (ports/system_ports.h) and every COMn as co2ctl and the window map it, one entry a
// device, with its stable by-id name, what the system says of the adapter, and whether it
// can be opened now (ports/port_access.h: nothing is opened to find out). A COMn file of the
// settings folder that holds a network address is listed with the box it names, unchecked;
// one that holds no address, with what is wrong with it.

#include "ports/com_mapping.h"
#include "ports/port_access.h"
#include "ports/port_identity.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace diagnosis {

// The adapter behind a device, as far as the system tells; empty texts where it does not.
struct AdapterFacts
{
    QString byId;        // /dev/serial/by-id/...
    QString description; // "FT232R USB UART"
    QString vidPid;      // "0403:6001", USB vendor and product
    QString serial;      // the adapter's serial number
};

// byIds: byIdLinks(), read once for a series of devices.
AdapterFacts adapterOf(const QString &device, ports::ListedPorts &listed,
                       const QHash<QString, QString> &byIds);

struct ListedPort
{
    // The COM numbers that lead to the device: "COM4", "COM5"; the window's slots first, then
    // a port's own name beyond them ("COM10,COM20": the window reaches COM20 as COM10).
    QStringList comNames;
    QString device;       // the device node; for a COMn link to nothing, what it names
    AdapterFacts adapter;
    ports::PortAccess access = ports::PortAccess::Missing;
    QString holder; // in use: who holds it, as doctor names it ("minicom (process 812)")
    // A bus on the network (device is its address): access is not checked, as connecting
    // would take a box that serves one client at a time from whoever has it.
    bool onNetwork = false;
};

// The ports with a COM number first, in its order, then the others by their device.
// A port is in use when another process has it open (procRoot's /proc) or holds its lock file,
// as doctor's holder check finds it.
QList<ListedPort> listPorts(const ports::ComMapping &mapping, ports::ListedPorts &listed,
                            const QString &byIdDir = QLatin1String(ports::kSerialByIdDir),
                            const QString &procRoot = QStringLiteral("/proc"));

// "ok", "no permission", "in use", "missing", "failed"; "not checked" on the network
QString accessText(const ListedPort &port);

// port,device,by_id,description,vid_pid,serial,access,holder; on Windows without by_id
QStringList portColumns(ports::PortSystem system = ports::portSystem());

// The ports numbered beyond the window's list that no slot of it leads to ("COM20"): the
// window cannot reach them until a COMn-address.txt names them.
QStringList unreachedPorts(const QList<ListedPort> &listed);

} // namespace diagnosis
