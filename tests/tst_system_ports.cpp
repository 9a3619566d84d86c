#include "ports/instance_id.h"
#include "ports/system_ports.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The ports in sysfs, read from a small tree laid out as the kernel lays it out: class/tty's
// entries are links into devices/, a tty's device is a link to where it hangs, and a USB
// adapter's names and ids are attributes of the USB device a few folders up.
class tst_system_ports : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_tree; // a new tree for each test
    QDir m_sys;

    void file(const QString &path, const QByteArray &content)
    {
        const QString full = m_sys.filePath(path);
        QDir().mkpath(QFileInfo(full).path());
        QFile f(full);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    void link(const QString &path, const QString &target)
    {
        const QString full = m_sys.filePath(path);
        QDir().mkpath(QFileInfo(full).path());
        QVERIFY(QFile::link(target, full));
    }
    // A tty of the class, with its folder under devices/ and, where given, its device link.
    void tty(const QString &name, const QString &ttyFolder, const QString &device = {})
    {
        QDir().mkpath(m_sys.filePath(ttyFolder));
        file(ttyFolder + QStringLiteral("/dev"), "188:0\n");
        link(QStringLiteral("class/tty/") + name, m_sys.filePath(ttyFolder));
        if (!device.isEmpty())
            link(ttyFolder + QStringLiteral("/device"), m_sys.filePath(device));
    }

private slots:
    void init()
    {
        m_tree = std::make_unique<QTemporaryDir>();
        QVERIFY(m_tree->isValid());
        m_sys.setPath(m_tree->path());
    }

    void aTreeOfPorts()
    {
        // An FTDI adapter: device is the USB interface, the names sit on the USB device above.
        const QString usb = QStringLiteral("devices/pci0000:00/0000:00:14.0/usb1/1-2");
        file(usb + "/idVendor", "0403\n");
        file(usb + "/idProduct", "6001\n");
        file(usb + "/product", "FT232R USB UART\n");
        file(usb + "/manufacturer", "FTDI\n");
        file(usb + "/serial", "A50285BI\n");
        tty("ttyUSB0", usb + "/1-2:1.0/ttyUSB0/tty/ttyUSB0", usb + "/1-2:1.0/ttyUSB0");
        // A CDC-ACM device without a serial number, behind a hub.
        const QString acm = QStringLiteral("devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1.3");
        file(acm + "/idVendor", "2341\n");
        file(acm + "/idProduct", "0043\n");
        file(acm + "/product", "Arduino Uno\n");
        tty("ttyACM0", acm + "/1-1.3:1.0/tty/ttyACM0", acm + "/1-1.3:1.0");
        // The PC's own port with a UART behind it, and three without.
        for (int n = 0; n < 4; ++n) {
            const QString folder
                = QStringLiteral("devices/platform/serial8250/tty/ttyS%1").arg(n);
            tty(QStringLiteral("ttyS%1").arg(n), folder, QStringLiteral("devices/platform/serial8250"));
            file(folder + "/type", n == 0 ? "4\n" : "0\n");
        }
        // A card on the PCI bus: ids, no names.
        const QString pci = QStringLiteral("devices/pci0000:00/0000:00:1c.0/0000:03:00.0");
        file(pci + "/vendor", "0x9710\n");
        file(pci + "/device", "0x9865\n");
        tty("ttyS4", pci + "/tty/ttyS4", pci);
        file(pci + "/tty/ttyS4/type", "4\n");
        // Terminals that are no ports: virtual consoles, the pseudo-terminal multiplexer.
        tty("tty0", "devices/virtual/tty/tty0");
        tty("ptmx", "devices/virtual/tty/ptmx");

        const QList<ports::SerialPortInfo> found = ports::serialPortsInSysfs(m_sys.path());
        QStringList rows;
        for (const ports::SerialPortInfo &p : found)
            rows << QStringList{p.name,         p.systemLocation, p.description,
                                p.manufacturer, p.serialNumber,   p.vidPidText()}
                        .join('|');
        QCOMPARE(rows, (QStringList{
                           "ttyACM0|/dev/ttyACM0|Arduino Uno|||2341:0043",
                           "ttyS0|/dev/ttyS0||||",
                           "ttyS4|/dev/ttyS4||||9710:9865",
                           "ttyUSB0|/dev/ttyUSB0|FT232R USB UART|FTDI|A50285BI|0403:6001",
                       }));
    }

    // Attributes that are missing or not numbers leave the ids unknown, not zero.
    void unreadableIds()
    {
        const QString usb = QStringLiteral("devices/usb1/1-1");
        file(usb + "/idVendor", "zz\n");
        file(usb + "/product", "  Odd   adapter \n");
        tty("ttyUSB3", usb + "/1-1:1.0/ttyUSB3/tty/ttyUSB3", usb + "/1-1:1.0/ttyUSB3");
        const auto found = ports::serialPortsInSysfs(m_sys.path());
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0].description, QStringLiteral("Odd adapter"));
        QVERIFY(!found[0].vendorId);
        QVERIFY(!found[0].productId);
        QCOMPARE(found[0].vidPidText(), QString());
    }

    // What Windows' instance ids tell of an adapter (the listing on Windows walks up to the
    // parent device when a port's own id has no serial number).
    void instanceIds_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("vidPid");
        QTest::addColumn<QString>("serial");
        QTest::newRow("USB device") << "USB\\VID_0403&PID_6001\\A50285BI" << "0403:6001"
                                    << "A50285BI";
        QTest::newRow("FTDI's bus, port A") << "FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000"
                                            << "0403:6001" << "A50285BI";
        QTest::newRow("FTDI's bus, lower-case ids")
            << "FTDIBUS\\vid_0403+pid_6015+DK0AB1CDB\\0000" << "0403:6015" << "DK0AB1CD";
        QTest::newRow("no serial: an id Windows made up")
            << "USB\\VID_1A86&PID_7523\\5&2C4A1F7B&0&2" << "1a86:7523" << "";
        QTest::newRow("an interface of a composite device")
            << "USB\\VID_2341&PID_0043&MI_00\\6&1B2C3D4E&0&0000" << "2341:0043" << "";
        QTest::newRow("the PC's own port") << "ACPI\\PNP0501\\1" << "" << "";
        QTest::newRow("Bluetooth") << "BTHENUM\\{00001101-0000-1000-8000-00805F9B34FB}_LOCALMFG&0000\\7&1&0&000000000000_00000000"
                                   << "" << "";
        QTest::newRow("nothing") << "" << "" << "";
    }
    void instanceIds()
    {
        QFETCH(QString, id);
        QFETCH(QString, vidPid);
        QFETCH(QString, serial);
        const ports::UsbIdentity identity = ports::usbIdentityOf(id);
        ports::SerialPortInfo info;
        info.vendorId = identity.vendorId;
        info.productId = identity.productId;
        QCOMPARE(info.vidPidText(), vidPid);
        QCOMPARE(identity.serialNumber, serial);
    }

    void noSysfsNoPorts()
    {
        QVERIFY(ports::serialPortsInSysfs(m_sys.filePath("absent")).isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_system_ports)
#include "tst_system_ports.moc"
