#include "bus/mbap_bridge.h"
#include "comlink/window_line.h"
#include "modbus/frame.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// The measurement read of station 1 and its reply, as on a serial line.
const QByteArray kRead = modbus::toBytes(modbus::makeFrame(1, 3, 0, 4));

} // namespace

// The window's line: RTU frames in and out, whatever the line carries; a network line open at
// once, a device open or not within the call.
class tst_window_line : public QObject
{
    Q_OBJECT

private slots:
    void bridgeRequest_data()
    {
        QTest::addColumn<QByteArray>("rtu");
        QTest::addColumn<QByteArray>("mbap");
        QTest::newRow("measurement read, station 1")
            << kRead << hex("0001 0000 0006 01 03 0000 0004");
        QTest::newRow("address request, station FA")
            << hex("FA2502000001 99FE") << hex("0001 0000 0006 FA 25 0200 0001");
        QTest::newRow("parameter write, station 7")
            << modbus::toBytes(modbus::makeFrame(7, 6, 0x0A06, 700))
            << hex("0001 0000 0006 07 06 0A06 02BC");
        QTest::newRow("bad CRC: not sent") << hex("010300000004FFFF") << QByteArray();
        QTest::newRow("too short: not sent") << hex("0103") << QByteArray();
    }

    void bridgeRequest()
    {
        QFETCH(QByteArray, rtu);
        QFETCH(QByteArray, mbap);
        bus::MbapBridge bridge;
        QCOMPARE(bridge.request(rtu).value_or(QByteArray()).toHex(' '), mbap.toHex(' '));
    }

    void bridgeReply_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QByteArray>("rtu");
        QTest::addColumn<int>("dropped");
        const QByteArray reply = hex("0001 0000 000B 01 03 08 019A 09C4 1770 0064");
        const QByteArray rtu = hex("01 03 08 019A 09C4 1770 0064 9ADE");
        QTest::newRow("whole") << QList{reply} << rtu << 0;
        QTest::newRow("a byte at a time") << [&] {
            QList<QByteArray> bytes;
            for (char c : reply)
                bytes << QByteArray(1, c);
            return bytes;
        }() << rtu << 0;
        QTest::newRow("an exception")
            << QList{hex("0001 0000 0003 01 83 02")} << modbus::withCrc(hex("018302")) << 0;
        QTest::newRow("gateway: no answer from the station (exception 11)")
            << QList{hex("0001 0000 0003 01 83 0B")} << modbus::withCrc(hex("01830B")) << 0;
        QTest::newRow("an earlier request's late answer, then ours")
            << QList{hex("0000 0000 0003 01 83 0B") + reply} << rtu << 1;
        QTest::newRow("another unit's")
            << QList{hex("0001 0000 0003 02 83 0B")} << QByteArray() << 1;
        QTest::newRow("a second answer to one request") << QList{reply, reply} << rtu << 1;
        QTest::newRow("not MBAP") << QList{hex("0001 0007 0003 01 83 0B")} << QByteArray() << 1;
    }

    void bridgeReply()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QByteArray, rtu);
        QFETCH(int, dropped);
        bus::MbapBridge bridge;
        QVERIFY(bridge.request(kRead)); // transaction 1, unit 1
        QByteArray got;
        for (const QByteArray &chunk : chunks)
            got += bridge.receive(chunk);
        QCOMPARE(got.toHex(' '), rtu.toHex(' '));
        QCOMPARE(bridge.takeDropped().size(), dropped);
    }

    // Each request a transaction of its own: the answer to the one before no longer counts.
    void bridgeNumbersRequests()
    {
        bus::MbapBridge bridge;
        QCOMPARE(bridge.request(kRead)->left(2), hex("0001"));
        QCOMPARE(bridge.request(kRead)->left(2), hex("0002"));
        QCOMPARE(bridge.receive(hex("0001 0000 0003 01 83 0B")), QByteArray());
        QCOMPARE(bridge.receive(hex("0002 0000 0003 01 83 0B")), modbus::withCrc(hex("01830B")));
    }

    // After 65535 the numbers start again at 1, as the exchange layer's do: some gateways
    // answer with 0 whatever they got, and an answer numbered 0 is then never taken for ours.
    void bridgeSkipsTransactionZero()
    {
        bus::MbapBridge bridge;
        for (int i = 1; i < 0xFFFF; ++i)
            bridge.request(kRead);
        QCOMPARE(bridge.request(kRead)->left(2), hex("FFFF"));
        QCOMPARE(bridge.request(kRead)->left(2), hex("0001"));
        QCOMPARE(bridge.receive(hex("0000 0000 0003 01 83 0B")), QByteArray());
        QCOMPARE(bridge.takeDropped().size(), 1);
    }

    // The window opens at once; what it writes while the connection is made goes out after.
    void opensAtOnceAndSendsOnceConnected_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QByteArray>("onTheWire");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("rtuReply");
        const QByteArray rtuReply = hex("01 03 08 019A 09C4 1770 0064 9ADE");
        QTest::newRow("gateway") << "tcp" << hex("0001 0000 0006 01 03 0000 0004")
                                 << hex("0001 0000 000B 01 03 08 019A 09C4 1770 0064") << rtuReply;
        QTest::newRow("raw serial server") << "rtu+tcp" << kRead << rtuReply << rtuReply;
    }

    void opensAtOnceAndSendsOnceConnected()
    {
        QFETCH(QString, scheme);
        QFETCH(QByteArray, onTheWire);
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, rtuReply);
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        comlink::WindowLine port(comlink::systemLines());
        QSignalSpy refused(&port, &comlink::WindowLine::openFailed);
        QVERIFY(port.open(QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(server.serverPort()),
                          9600));
        QVERIFY(port.isOpen());
        QCOMPARE(port.write(kRead), kRead.size());

        QTRY_VERIFY(server.hasPendingConnections());
        QTcpSocket *peer = server.nextPendingConnection();
        QTRY_COMPARE(peer->bytesAvailable(), onTheWire.size());
        QCOMPARE(peer->readAll().toHex(' '), onTheWire.toHex(' '));
        QSignalSpy arrived(&port, &comlink::WindowLine::bytesArrived);
        peer->write(answer);
        QTRY_COMPARE(port.bytesAvailable(), rtuReply.size());
        QVERIFY(!arrived.isEmpty());
        QCOMPARE(port.readAll().toHex(' '), rtuReply.toHex(' '));

        // A dropped connection is a failed port, once: the line is gone with it, so nothing
        // is left to fail again.
        QSignalSpy failed(&port, &comlink::WindowLine::failed);
        delete peer;
        QVERIFY(failed.wait());
        QCOMPARE(failed.count(), 1);
        QVERIFY(!port.isOpen());
        QVERIFY(failed.first().first().toString().contains(QLatin1String("ended")));
        QCOMPARE(port.write(kRead), -1);
        QCOMPARE(refused.count(), 0);
    }

    // A connection that does not come about leaves the port closed, quietly, as a device that
    // did not open: the window's next command finds it closed.
    void aRefusedConnectionClosesQuietly()
    {
        quint16 port = 0;
        {
            QTcpServer gone;
            QVERIFY(gone.listen(QHostAddress::LocalHost));
            port = gone.serverPort();
        }
        comlink::WindowLine com(comlink::systemLines());
        QSignalSpy failed(&com, &comlink::WindowLine::failed);
        QSignalSpy refused(&com, &comlink::WindowLine::openFailed);
        QVERIFY(com.open(QStringLiteral("rtu+tcp://127.0.0.1:%1").arg(port), 9600));
        com.write(kRead);
        QVERIFY(refused.wait());
        QVERIFY(!com.isOpen());
        QCOMPARE(failed.count(), 0);
        QCOMPARE(
            refused.first().first().toString(),
            QStringLiteral("cannot connect to 127.0.0.1 port %1: Connection refused").arg(port));
    }

    // A device opens, or not, within the call, and says why from the event loop.
    void aDevicePathIsASerialPort()
    {
        comlink::WindowLine com(comlink::systemLines());
        QSignalSpy refused(&com, &comlink::WindowLine::openFailed);
        QVERIFY(!com.open(QStringLiteral("/dev/nonexistent-tty"), 9600));
        QVERIFY(!com.isOpen());
        QVERIFY(refused.wait());
        QCOMPARE(refused.first().first().toString(), QStringLiteral("no such device"));
    }
};

QTEST_GUILESS_MAIN(tst_window_line)
#include "tst_window_line.moc"
