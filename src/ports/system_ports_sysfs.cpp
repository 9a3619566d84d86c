// The ports in sysfs: a folder tree read as files, so that tests can hand it a small tree of
// their own (a real sysfs is links all the way down, and the tree keeps them).

#include "system_ports.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>


namespace ports {

namespace {

QString attribute(const QString &dir, const QString &name)
{
    QFile file(dir + QLatin1Char('/') + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.read(4096)).simplified();
}

std::optional<quint16> hexAttribute(const QString &dir, const QString &name)
{
    bool ok = false;
    const uint value = attribute(dir, name).toUInt(&ok, 16);
    if (!ok || value > 0xFFFF)
        return std::nullopt;
    return quint16(value);
}

// The USB device a tty hangs from: the first folder up from its device that has idVendor
// (an adapter's interface sits one below it, a hub's ports further up).
QString usbDeviceAbove(const QString &deviceDir, const QString &sysRoot)
{
    QString dir = deviceDir;
    while (dir.size() > sysRoot.size() && dir.startsWith(sysRoot)) {
        if (QFileInfo::exists(dir + QLatin1String("/idVendor")))
            return dir;
        dir = QFileInfo(dir).path();
    }
    return {};
}

std::optional<SerialPortInfo> portOf(const QString &name, const QString &ttyDir,
                                     const QString &sysRoot)
{
    const QFileInfo device(ttyDir + QLatin1String("/device"));
    if (!device.exists())
        return std::nullopt; // a virtual terminal, a pseudo-terminal: no port
    const QString deviceDir = device.canonicalFilePath();
    // A PC has ttyS0-3 whether or not there is a UART behind them: a port of the serial core
    // has a type, and type 0 is none.
    if (QFileInfo::exists(ttyDir + QLatin1String("/type"))
        && attribute(ttyDir, QStringLiteral("type")).toInt() == 0)
        return std::nullopt;

    SerialPortInfo port;
    port.name = name;
    port.systemLocation = QStringLiteral("/dev/") + name;
    if (const QString usb = usbDeviceAbove(deviceDir, sysRoot); !usb.isEmpty()) {
        port.description = attribute(usb, QStringLiteral("product"));
        port.manufacturer = attribute(usb, QStringLiteral("manufacturer"));
        port.serialNumber = attribute(usb, QStringLiteral("serial"));
        port.vendorId = hexAttribute(usb, QStringLiteral("idVendor"));
        port.productId = hexAttribute(usb, QStringLiteral("idProduct"));
    } else if (QFileInfo::exists(deviceDir + QLatin1String("/vendor"))) {
        // A card on the PCI bus: its ids, no names.
        port.vendorId = hexAttribute(deviceDir, QStringLiteral("vendor"));
        port.productId = hexAttribute(deviceDir, QStringLiteral("device"));
    }
    return port;
}

} // namespace

QList<SerialPortInfo> serialPortsInSysfs(const QString &sysRoot)
{
    const QString root = QFileInfo(sysRoot).canonicalFilePath();
    const QDir classTty(root + QLatin1String("/class/tty"));
    QList<SerialPortInfo> found;
    for (const QString &name : classTty.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        const QString ttyDir = QFileInfo(classTty.filePath(name)).canonicalFilePath();
        if (const auto port = portOf(name, ttyDir, root))
            found << *port;
    }
    sortByName(found);
    return found;
}

} // namespace ports
