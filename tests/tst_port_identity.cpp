#include "ports/port_identity.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A scratch /dev: files stand in for device nodes, a by-id folder holds udev's links, and a
// settings folder a COMn link.
struct ScratchDev
{
    QTemporaryDir dir;

    QString path(const QString &name) const { return dir.filePath(name); }
    QString byIdDir() const { return path(QStringLiteral("serial/by-id")); }
    QString byId(const QString &name) const { return byIdDir() + u'/' + name; }

    ScratchDev() { QDir(dir.path()).mkpath(QStringLiteral("serial/by-id")); }

    bool node(const QString &name) const
    {
        QFile f(path(name));
        return f.open(QIODevice::WriteOnly);
    }
    bool unplug(const QString &name) const { return QFile::remove(path(name)); }
    bool link(const QString &target, const QString &linkPath) const
    {
        QFile::remove(linkPath);
        return QFile::link(target, linkPath);
    }
};

const QString kFtdi = QStringLiteral("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
const QString kCh340 = QStringLiteral("usb-1a86_USB_Serial-if00-port0");

} // namespace

// The stable names of serial devices, and where a device is once it has come back.
class tst_port_identity : public QObject
{
    Q_OBJECT

private slots:
    void byIdNames()
    {
        ScratchDev dev;
        QVERIFY(dev.node("ttyUSB0") && dev.node("ttyUSB1") && dev.node("ttyS0"));
        QVERIFY(dev.link(dev.path("ttyUSB0"), dev.byId(kFtdi)));
        QVERIFY(dev.link(QStringLiteral("../../ttyUSB1"), dev.byId(kCh340))); // as udev links
        QVERIFY(dev.link(dev.path("ttyUSB0"), dev.path("COM5")));

        QCOMPARE(ports::byIdPathOf(dev.path("ttyUSB0"), dev.byIdDir()), dev.byId(kFtdi));
        QCOMPARE(ports::byIdPathOf(dev.path("ttyUSB1"), dev.byIdDir()), dev.byId(kCh340));
        QCOMPARE(ports::byIdPathOf(dev.path("COM5"), dev.byIdDir()), dev.byId(kFtdi));
        QCOMPARE(ports::byIdPathOf(dev.path("ttyS0"), dev.byIdDir()), QString());
        QCOMPARE(ports::byIdPathOf(dev.path("ttyUSB9"), dev.byIdDir()), QString());
        QCOMPARE(ports::byIdPathOf(dev.path("ttyUSB0"), dev.path("no-such-folder")), QString());
        QCOMPARE(ports::byIdLinks(dev.byIdDir()).size(), 2);
    }

    // Where the device opened as COM5 (a link to ttyUSB0) is after an unplug, by what came
    // back: the same adapter under its old number or a new one, another adapter under the old
    // number, nothing.
    void whereNow_data()
    {
        QTest::addColumn<bool>("followById");
        QTest::addColumn<QString>("adapterAt"); // the adapter's node now; empty: away
        QTest::addColumn<QString>("otherAt");   // another adapter's node now; empty: none
        QTest::addColumn<QString>("expected");  // COM5, a node, or empty: still away
        QTest::newRow("by id: back as ttyUSB0") << true << "ttyUSB0"
                                                << ""
                                                << "COM5";
        QTest::newRow("by id: back as ttyUSB1") << true << "ttyUSB1"
                                                << ""
                                                << "ttyUSB1";
        QTest::newRow("by id: another adapter took ttyUSB0") << true << ""
                                                             << "ttyUSB0"
                                                             << "";
        QTest::newRow("by id: both back, swapped") << true << "ttyUSB1"
                                                   << "ttyUSB0"
                                                   << "ttyUSB1";
        QTest::newRow("by id: away") << true << ""
                                     << ""
                                     << "";
        QTest::newRow("path: back") << false << "ttyUSB0"
                                    << ""
                                    << "COM5";
        QTest::newRow("path: another device there") << false << ""
                                                    << "ttyUSB0"
                                                    << "COM5";
        QTest::newRow("path: away") << false << "ttyUSB1"
                                    << ""
                                    << "";
    }
    void whereNow()
    {
        QFETCH(bool, followById);
        QFETCH(QString, adapterAt);
        QFETCH(QString, otherAt);
        QFETCH(QString, expected);
        ScratchDev dev;
        // Before: the adapter at ttyUSB0, COM5 linked to it.
        QVERIFY(dev.node("ttyUSB0"));
        QVERIFY(dev.link(dev.path("ttyUSB0"), dev.byId(kFtdi)));
        QVERIFY(dev.link(dev.path("ttyUSB0"), dev.path("COM5")));
        ports::PortIdentity identity{dev.path("COM5"),
                                     followById ? ports::byIdPathOf(dev.path("COM5"), dev.byIdDir())
                                                : QString()};
        QCOMPARE(identity.byId.isEmpty(), !followById);

        // Pulled out: the node and its by-id link go; then what comes back.
        QVERIFY(dev.unplug("ttyUSB0"));
        QFile::remove(dev.byId(kFtdi));
        QVERIFY(!ports::whereNow(identity));
        if (!adapterAt.isEmpty()) {
            QVERIFY(dev.node(adapterAt));
            QVERIFY(dev.link(dev.path(adapterAt), dev.byId(kFtdi)));
        }
        if (!otherAt.isEmpty()) {
            QVERIFY(dev.node(otherAt));
            QVERIFY(dev.link(dev.path(otherAt), dev.byId(kCh340)));
        }
        const auto where = ports::whereNow(identity);
        QCOMPARE(where.value_or(QString()), expected.isEmpty() ? QString() : dev.path(expected));
    }
};

QTEST_GUILESS_MAIN(tst_port_identity)
#include "tst_port_identity.moc"
