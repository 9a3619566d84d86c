#include "modbus/frame.h"
#include "sim_process.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

// co2sim on the network, seen by a plain TCP client of this test's own: the three forms a
// serial server or gateway offers, their pacing, and the box's own faults.
using modbus::withCrc;

namespace {

const QByteArray kQuery = QByteArray::fromHex("0103000000044409");
const QByteArray kReply = QByteArray::fromHex("010308019A09C4177000649ADE");
// The same read in MBAP, transaction 0x1234, and its answer.
const QByteArray kMbapQuery = QByteArray::fromHex("1234 0000 0006 01 0300000004");
const QByteArray kMbapReply = QByteArray::fromHex("1234 0000 000B 01 0308019A09C417700064");

QByteArray mbap(quint16 transaction, quint8 unit, const QByteArray &pduHex)
{
    const QByteArray pdu = QByteArray::fromHex(pduHex);
    QByteArray frame;
    for (const int v : {transaction >> 8, transaction & 0xFF, 0, 0, 0, int(pdu.size() + 1)})
        frame.append(char(v));
    return frame + char(unit) + pdu;
}

// A connection to what co2sim printed, gathering what arrives.
struct Client
{
    QTcpSocket socket;
    QByteArray received;

    Client()
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket,
                         [this] { received += socket.readAll(); });
    }

    bool connectTo(const QString &address)
    {
        const qsizetype colon = address.lastIndexOf(u':');
        QString host = address.mid(address.indexOf(QLatin1String("://")) + 3);
        host = host.left(host.lastIndexOf(u':')).remove(u'[').remove(u']');
        socket.connectToHost(QHostAddress(host), quint16(address.mid(colon + 1).toUInt()));
        return socket.waitForConnected(10'000);
    }
};

// co2sim with fixed measurements listening on one address.
struct Sim
{
    QTemporaryDir dir;
    SimProcess process;

    Sim(const QString &listen, const QStringList &options)
        : process(dir.path(), QStringLiteral("ttyMODULE"),
                  QStringList{QStringLiteral("--fixed"), QStringLiteral("410,2500,6000,100")}
                      + options)
    {
        process.listen({listen});
    }
};

} // namespace

class tst_sim_net : public QObject
{
    Q_OBJECT

private slots:
    // Over a transparent serial server the replies are the module's RTU bytes, in the time
    // the serial line takes; faults of the module pass through as they are.
    void rtuOverTcp_data()
    {
        QTest::addColumn<QString>("listen");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("atLeastMs");

        const QString v4 = QStringLiteral("rtu+tcp://127.0.0.1:0");
        QTest::newRow("at once") << v4 << QStringList{} << kQuery << kReply << 0;
        QTest::newRow("over IPv6")
            << QStringLiteral("rtu+tcp://[::1]:0") << QStringList{} << kQuery << kReply << 0;
        // The 8-byte request crossing the wire at 1200 baud, 3.5 characters of silence, 13
        // bytes of reply: 204 ms, as on the terminal.
        QTest::newRow("paced at 1200 baud")
            << v4 << QStringList{"--baud", "1200"} << kQuery << kReply << 204;
        QTest::newRow("corrupted CRC") << v4 << QStringList{"--corrupt-crc"} << kQuery
                                       << QByteArray::fromHex("010308019A09C41770006465DE") << 0;
        QTest::newRow("station 9 answers the address request")
            << v4 << QStringList{"--station", "9"} << QByteArray::fromHex("FA250200000199FE")
            << QByteArray::fromHex("FA250109E0A1") << 0;
    }
    void rtuOverTcp()
    {
        QFETCH(QString, listen);
        QFETCH(QStringList, options);
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, reply);
        QFETCH(int, atLeastMs);
        Sim sim(listen, options);
        QVERIFY(sim.process.start());
        QVERIFY(sim.process.listenAddress().startsWith(listen.chopped(1)));
        QVERIFY(sim.process.listenPort() != 0);
        Client client;
        QVERIFY(client.connectTo(sim.process.listenAddress()));
        QElapsedTimer clock;
        clock.start();
        client.socket.write(request);
        QTRY_COMPARE(client.received, reply);
        QVERIFY2(clock.elapsed() >= atLeastMs, qPrintable(QString::number(clock.elapsed())));
    }

    // A Modbus TCP gateway answers in MBAP with the request's transaction id; a station that
    // gives it no good reply makes it answer exception 11 once its own time-out has passed.
    void modbusTcp_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("atLeastMs");
        QTest::addColumn<int>("onLine"); // requests on the gateway's serial line

        const QStringList shortWait{"--gateway-timeout", "100"};
        QTest::newRow("read") << QStringList{} << kMbapQuery << kMbapReply << 0 << 1;
        QTest::newRow("paced at 1200 baud")
            << QStringList{"--baud", "1200"} << kMbapQuery << kMbapReply << 204 << 1;
        QTest::newRow("the module's exception passes through")
            << QStringList{} << mbap(7, 1, "0300050004") << mbap(7, 1, "8302") << 0 << 1;
        QTest::newRow("address request, unit 250")
            << QStringList{"--station", "9"} << mbap(8, 250, "2502000001") << mbap(8, 250, "250109")
            << 0 << 1;
        QTest::newRow("absent station: exception 11 after the gateway's time-out")
            << shortWait << mbap(9, 2, "0300000004") << mbap(9, 2, "830B") << 100 << 1;
        QTest::newRow("the default time-out is 200 ms")
            << QStringList{} << mbap(9, 2, "0300000004") << mbap(9, 2, "830B") << 200 << 1;
        QTest::newRow("bad CRC on the line: exception 11")
            << (shortWait + QStringList{"--corrupt-crc"}) << kMbapQuery << mbap(0x1234, 1, "830B")
            << 100 << 1;
        QTest::newRow("reply lost on the line: exception 11")
            << (shortWait + QStringList{"--drop-every", "1"}) << kMbapQuery
            << mbap(0x1234, 1, "830B") << 100 << 1;
        QTest::newRow("reply later than the gateway waits: exception 11")
            << (shortWait + QStringList{"--delay", "300"}) << kMbapQuery << mbap(0x1234, 1, "830B")
            << 100 << 1;
        QTest::newRow("gateway's line at another rate than the module's: exception 11")
            << (shortWait + QStringList{"--baud", "19200", "--only-baud", "9600"}) << kMbapQuery
            << mbap(0x1234, 1, "830B") << 100 << 1;
        QTest::newRow("a unit the gateway has no route for: exception 10 at once")
            << QStringList{"--gateway-units", "1-5"} << mbap(10, 7, "0300000004")
            << mbap(10, 7, "830A") << 0 << 0;
        QTest::newRow("a unit it has a route for")
            << QStringList{"--gateway-units", "1-5"} << kMbapQuery << kMbapReply << 0 << 1;
    }
    void modbusTcp()
    {
        QFETCH(QStringList, options);
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, reply);
        QFETCH(int, atLeastMs);
        QFETCH(int, onLine);
        Sim sim(QStringLiteral("tcp://127.0.0.1:0"), options);
        QVERIFY(sim.process.start());
        Client client;
        QVERIFY(client.connectTo(sim.process.listenAddress()));
        QElapsedTimer clock;
        clock.start();
        client.socket.write(request);
        QTRY_COMPARE(client.received.toHex(' '), reply.toHex(' '));
        QVERIFY2(clock.elapsed() >= atLeastMs, qPrintable(QString::number(clock.elapsed())));
        // What went on the gateway's serial line: the RTU form of the request.
        QCOMPARE(sim.process.loggedRequests().size(), onLine);
    }

    // Requests sent back to back are answered one after another, each with its own id; a
    // broadcast (unit 0) goes on the line and is answered by nobody.
    void backToBackAndBroadcast()
    {
        Sim sim(QStringLiteral("tcp://[::1]:0"), {});
        QVERIFY(sim.process.start());
        Client client;
        QVERIFY(client.connectTo(sim.process.listenAddress()));
        client.socket.write(mbap(1, 0, "060A060064") + mbap(2, 1, "0300060001")
                            + mbap(3, 1, "0300000001"));
        const QByteArray replies = mbap(2, 1, "030202BC") + mbap(3, 1, "0302019A");
        QTRY_COMPARE(client.received.toHex(' '), replies.toHex(' '));
        QCOMPARE(sim.process.loggedRequests(),
                 (QStringList{"00 06 0A 06 00 64 6A 29", "01 03 00 06 00 01 64 0B",
                              "01 03 00 00 00 01 84 0A"}));
    }

    // A stream whose header is not Modbus TCP cannot be followed: the gateway hangs up.
    void brokenMbapClosesTheConnection()
    {
        Sim sim(QStringLiteral("tcp://127.0.0.1:0"), {});
        QVERIFY(sim.process.start());
        Client client;
        QVERIFY(client.connectTo(sim.process.listenAddress()));
        QSignalSpy closed(&client.socket, &QTcpSocket::disconnected);
        client.socket.write(QByteArray::fromHex("1234 0001 0006 01 0300000004"));
        QVERIFY(closed.wait(10'000));
        QVERIFY(client.received.isEmpty());
    }

    // Over RFC 2217 the client sets the line's rate: a module set to 9600 answers only once
    // the client has set that rate. Every 0xFF is doubled, in requests and in replies.
    void rfc2217()
    {
        Sim sim(QStringLiteral("rfc2217://127.0.0.1:0"),
                {"--only-baud", "9600", "--station", "255", "--fixed", "65535,2500,6000,100"});
        QVERIFY(sim.process.start());
        Client client;
        QVERIFY(client.connectTo(sim.process.listenAddress()));

        client.socket.write(QByteArray::fromHex("FFFB2C"));
        QTRY_COMPARE(client.received.toHex(' '), QByteArray("ff fd 2c"));
        client.received.clear();
        client.socket.write(QByteArray::fromHex("FFFA2C0100004B00FFF0"));
        QTRY_COMPARE(client.received.toHex(' '), QByteArray("ff fa 2c 65 00 00 4b 00 ff f0"));
        client.received.clear();

        // Station 255, register 0, one register: FF 03 00 00 00 01 91 D4, its FF doubled.
        const QByteArray query = QByteArray::fromHex("FF030000000191D4");
        QCOMPARE(withCrc(query.first(6)), query);
        const QByteArray onTheWire = QByteArray::fromHex("FFFF030000000191D4");
        client.socket.write(onTheWire);
        QTRY_COMPARE(sim.process.loggedRequests(), QStringList{"FF 03 00 00 00 01 91 D4"});

        client.socket.write(QByteArray::fromHex("FFFA2C0100002580FFF0"));
        QTRY_COMPARE(client.received.toHex(' '), QByteArray("ff fa 2c 65 00 00 25 80 ff f0"));
        client.received.clear();
        client.socket.write(onTheWire);
        const QByteArray reply = withCrc(QByteArray::fromHex("FF0302FFFF"));
        QTRY_COMPARE(client.received.toHex(' '), reply.toHex(' ').replace("ff", "ff ff"));
        QCOMPARE(sim.process.loggedRequests().size(), 2);
    }

    // The modules are the same whichever way they are reached: a parameter written through
    // the gateway is read back through the serial server and on the terminal.
    void oneBusBehindEveryLine()
    {
        QTemporaryDir dir;
        SimProcess sim(dir.path(), QStringLiteral("ttyMODULE"));
        sim.listen({"tcp://127.0.0.1:0", "rtu+tcp://127.0.0.1:0"});
        QVERIFY(sim.start());
        Client gateway;
        QVERIFY(gateway.connectTo(sim.listenAddress(0)));
        gateway.socket.write(mbap(5, 1, "060A0603E8"));
        QTRY_COMPARE(gateway.received.toHex(' '), mbap(5, 1, "060A0603E8").toHex(' '));
        Client server;
        QVERIFY(server.connectTo(sim.listenAddress(1)));
        server.socket.write(withCrc(QByteArray::fromHex("010300060001")));
        QTRY_COMPARE(server.received, withCrc(QByteArray::fromHex("01030203E8")));
    }

    // The box loses every 2nd reply; the modules answered all three requests.
    void netDropEvery()
    {
        Sim sim(QStringLiteral("rtu+tcp://127.0.0.1:0"), {"--net-drop-every", "2"});
        QVERIFY(sim.process.start());
        Client client;
        QVERIFY(client.connectTo(sim.process.listenAddress()));
        for (int n = 1; n <= 3; ++n) {
            client.socket.write(kQuery);
            QTRY_COMPARE(sim.process.loggedRequests().size(), n);
        }
        QTRY_COMPARE(client.received.size(), 2 * kReply.size());
        QCOMPARE(client.received, kReply + kReply);
    }

    // Every 2nd reply is 300 ms late; the next request, sent as a master that gave up sends
    // it, is answered after it, in the order of the connection.
    void netLateEvery()
    {
        Sim sim(QStringLiteral("tcp://127.0.0.1:0"), {"--net-late-every", "2:300"});
        QVERIFY(sim.process.start());
        Client client;
        QVERIFY(client.connectTo(sim.process.listenAddress()));
        client.socket.write(mbap(1, 1, "0300000001"));
        QTRY_COMPARE(client.received, mbap(1, 1, "0302019A"));
        client.received.clear();
        QElapsedTimer clock;
        clock.start();
        client.socket.write(mbap(2, 1, "0300000001"));
        QTRY_COMPARE(sim.process.loggedRequests().size(), 2);
        client.socket.write(mbap(3, 1, "0300000001"));
        QTRY_COMPARE(client.received.toHex(' '),
                     (mbap(2, 1, "0302019A") + mbap(3, 1, "0302019A")).toHex(' '));
        QVERIFY2(clock.elapsed() >= 300, qPrintable(QString::number(clock.elapsed())));
    }

    // After its 2nd request the connection is closed; co2sim goes on listening.
    void netCloseAfter()
    {
        Sim sim(QStringLiteral("rfc2217://127.0.0.1:0"), {"--net-close-after", "2"});
        QVERIFY(sim.process.start());
        Client client;
        QVERIFY(client.connectTo(sim.process.listenAddress()));
        QSignalSpy closed(&client.socket, &QTcpSocket::disconnected);
        client.socket.write(kQuery);
        QTRY_COMPARE(client.received, kReply);
        client.socket.write(kQuery);
        QVERIFY(closed.wait(10'000));
        QCOMPARE(client.received, kReply + kReply);
        Client again;
        QVERIFY(again.connectTo(sim.process.listenAddress()));
        again.socket.write(kQuery);
        QTRY_COMPARE(again.received, kReply);
    }

    // One client at a time: a second connection is closed at once; once the first has gone,
    // the next is served.
    void oneClient()
    {
        Sim sim(QStringLiteral("rtu+tcp://127.0.0.1:0"), {"--one-client"});
        QVERIFY(sim.process.start());
        auto first = std::make_unique<Client>();
        QVERIFY(first->connectTo(sim.process.listenAddress()));
        first->socket.write(kQuery);
        QTRY_COMPARE(first->received, kReply);

        Client second;
        QSignalSpy closed(&second.socket, &QTcpSocket::disconnected);
        QVERIFY(second.connectTo(sim.process.listenAddress()));
        second.socket.write(kQuery);
        QVERIFY(closed.wait(10'000));
        QVERIFY(second.received.isEmpty());

        QSignalSpy firstClosed(&first->socket, &QTcpSocket::disconnected);
        first->socket.disconnectFromHost();
        QTRY_COMPARE(firstClosed.size(), 1);
        first.reset();
        // The box notices the first client gone a moment later; until then it refuses.
        QByteArray received;
        for (int attempt = 0; attempt < 50 && received != kReply; ++attempt) {
            Client third;
            QVERIFY(third.connectTo(sim.process.listenAddress()));
            third.socket.write(kQuery);
            QSignalSpy thirdClosed(&third.socket, &QTcpSocket::disconnected);
            QTRY_VERIFY(third.received == kReply || !thirdClosed.isEmpty());
            received = third.received;
        }
        QCOMPARE(received, kReply);
    }

    // A one-client box frees the slot of a client that vanished without closing (a process
    // hung, a host gone): a client silent for the idle time-out is disconnected, and the next
    // is served; a client that keeps talking stays.
    void oneClientFreesAVanishedSlot()
    {
        Sim sim(QStringLiteral("tcp://127.0.0.1:0"), {"--one-client", "--idle-timeout", "1500"});
        QVERIFY(sim.process.start());

        // A client that talks more often than the time-out keeps its connection: each of its
        // requests, sent until well past it, is answered.
        Client talking;
        QVERIFY(talking.connectTo(sim.process.listenAddress()));
        QSignalSpy talkingClosed(&talking.socket, &QTcpSocket::disconnected);
        QElapsedTimer clock;
        clock.start();
        int answered = 0;
        while (clock.elapsed() < 2500) {
            talking.socket.write(kMbapQuery);
            QTRY_COMPARE(talking.received.size(), (answered + 1) * kMbapReply.size());
            ++answered;
            QTest::qWait(400);
        }
        QVERIFY(talkingClosed.isEmpty());
        QCOMPARE(talking.received, kMbapReply.repeated(answered));

        // It falls silent without closing: the box disconnects it after the time-out.
        QVERIFY(talkingClosed.wait(10'000));
        QVERIFY(clock.elapsed() >= 2500 + 1000);

        // The slot is free: the next client is served at once.
        Client next;
        QVERIFY(next.connectTo(sim.process.listenAddress()));
        next.socket.write(kMbapQuery);
        QTRY_COMPARE(next.received, kMbapReply);
    }

    // What co2sim refuses to start with: a wrong address (2), a port already taken (1); the
    // message names the address.
    void refusals()
    {
        QTcpServer taken;
        QVERIFY(taken.listen(QHostAddress::LocalHost));
        const QString busy = QStringLiteral("tcp://127.0.0.1:%1").arg(taken.serverPort());
        const QList<std::pair<QString, int>> cases{
            {"tcp://localhost:502", 2}, {"serial://127.0.0.1:1", 2}, {busy, 1}};
        for (const auto &[address, exitCode] : cases) {
            QProcess sim;
            sim.start(SimProcess::program(), {"--listen", address});
            QVERIFY(sim.waitForFinished(20'000));
            QCOMPARE(sim.exitCode(), exitCode);
            QVERIFY(sim.readAllStandardOutput().isEmpty());
            const QString error = QString::fromLocal8Bit(sim.readAllStandardError());
            QVERIFY2(error.contains(address), qPrintable(error));
        }
    }
};

QTEST_GUILESS_MAIN(tst_sim_net)
#include "tst_sim_net.moc"
