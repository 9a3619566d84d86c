#include "ser2net_process.h"
#include "sim_process.h"
#include "window_rig.h"

#include <QTcpServer>

// The window on a COMn that is a network line: a COMn file in its settings folder holding an
// address, co2sim behind Debian's ser2net on loopback. The window's own rules, lamps and
// messages are those of a serial port.
class tst_e2e_network_window : public QObject
{
    Q_OBJECT

    using Rig = BasicWindowRig<SystemLines>;

    static constexpr char16_t kReply[] = u" 01 03 08 01 9A 09 C4 17 70 00 64 9A DE";

    static void writeComFile(Rig &rig, const QString &address)
    {
        QFile file(rig.dir.filePath(QStringLiteral("COM4")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(address.toUtf8() + '\n'); // as echo writes it
    }

private slots:
    void readsValues_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<bool>("throughSer2net");
        QTest::addColumn<int>("rate");
        // ser2net's raw accepter runs the module's line at its own 9600; over RFC 2217 the
        // window sets the rate it was saved with, and a module that hears only that rate
        // answers. co2sim serves the three forms itself too, Modbus TCP among them.
        QTest::newRow("rtu+tcp, ser2net") << "rtu+tcp" << true << 9600;
        QTest::newRow("rfc2217, ser2net") << "rfc2217" << true << 19200;
        QTest::newRow("tcp, co2sim's gateway") << "tcp" << false << 9600;
        QTest::newRow("rtu+tcp, co2sim") << "rtu+tcp" << false << 9600;
        QTest::newRow("rfc2217, co2sim") << "rfc2217" << false << 19200;
    }

    void readsValues()
    {
        QFETCH(QString, scheme);
        QFETCH(bool, throughSer2net);
        QFETCH(int, rate);
        Rig rig(QStringLiteral("4,%1\r\n").arg(rate).toLatin1());
        SimProcess sim(rig.dir.path(), QStringLiteral("module"),
                       {"--fixed", "410,2500,6000,100", "--only-baud", QString::number(rate)});
        if (!throughSer2net)
            sim.listen({scheme + QStringLiteral("://127.0.0.1:0")});
        QVERIFY(sim.start());
        Ser2netProcess server(rig.dir.path(), sim.linkPath());
        QString address = sim.listenAddress();
        if (throughSer2net) {
            QVERIFY(server.start());
            const quint16 port = scheme == "rfc2217" ? server.rfc2217Port() : server.rawPort();
            address = QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(port);
        }
        writeComFile(rig, address);

        rig.open();
        QVERIFY(rig.window->control().portOpen());
        // The tool tip names the address; nothing connected to find out more.
        QVERIFY2(rig.w<QComboBox>("Combo1")
                     ->itemData(3, Qt::ToolTipRole)
                     .toString()
                     .startsWith(QStringLiteral("COM4 对应网络地址 ") + address),
                 qPrintable(rig.w<QComboBox>("Combo1")->itemData(3, Qt::ToolTipRole).toString()));

        for (int round = 1; round <= 2; ++round) {
            rig.click("comDoOnce");
            QTRY_COMPARE(rig.text("txtState"), QString::fromUtf16(kReply));
            QCOMPARE(rig.text("txtValue_0"), QStringLiteral("410"));
            QCOMPARE(rig.text("txtValue_1"), QStringLiteral("25.00"));
            QCOMPARE(rig.text("txtValue_2"), QStringLiteral("60.00"));
            QCOMPARE(rig.text("txtValue_3"), QStringLiteral("100"));
            QCOMPARE(rig.lampInFront(), QStringLiteral("imgConnected"));
            QCOMPARE(rig.text("lblErrCounter"), QString::number(round));
        }
        QCOMPARE(sim.loggedRequests(), QStringList(2, QStringLiteral("01 03 00 00 00 04 44 09")));
        QVERIFY(rig.notifier.notices.isEmpty());
    }

    // Nothing listens at the address: the port closes once the connection is refused, and
    // the next command says what it says of a port that did not open; the port's tool tip
    // says why.
    void aRefusedConnectionIsAPortThatDidNotOpen()
    {
        quint16 closed = 0;
        {
            QTcpServer gone;
            QVERIFY(gone.listen(QHostAddress::LocalHost));
            closed = gone.serverPort();
        }
        Rig rig(QByteArray("4,9600\r\n"));
        writeComFile(rig, QStringLiteral("rtu+tcp://127.0.0.1:%1").arg(closed));
        rig.open();
        QTRY_VERIFY(!rig.window->control().portOpen());
        QCOMPARE(rig.text("lblErrCounter"), QStringLiteral("0"));
        rig.click("comDoOnce");
        QCOMPARE(rig.notifier.texts(),
                 QStringList{QStringLiteral("打开串口出错，请确定串口是否已被占用")});
        QCOMPARE(rig.lampInFront(), QStringLiteral("imgNotConnected"));
        const QString tip = rig.w<QComboBox>("Combo1")->itemData(3, Qt::ToolTipRole).toString();
        QVERIFY2(tip.endsWith(QStringLiteral("\n上次打开失败：cannot connect to 127.0.0.1 port %1: "
                                             "Connection refused")
                                  .arg(closed)),
                 qPrintable(tip));
    }

    // A COMn file that holds no address stands for nothing, as a number with no device.
    void aFileWithoutAnAddressIsNoPort()
    {
        Rig rig(QByteArray("4,9600\r\n"));
        writeComFile(rig, QStringLiteral("192.0.2.10:4001"));
        rig.open();
        QVERIFY(!rig.window->control().portOpen());
        QVERIFY(rig.w<QComboBox>("Combo1")
                    ->itemData(3, Qt::ToolTipRole)
                    .toString()
                    .startsWith(QStringLiteral("COM4 在本机没有对应的设备：")));
        rig.click("comDoOnce");
        QCOMPARE(rig.notifier.texts(),
                 QStringList{QStringLiteral("打开串口出错，请确定串口是否已被占用")});
    }
};

QTEST_MAIN(tst_e2e_network_window)
#include "tst_e2e_network_window.moc"
