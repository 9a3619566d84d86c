#include "line/tcp_line.h"
#include "timers_due.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using line::LineAddress;
using line::TcpLine;

namespace {

LineAddress address(LineAddress::Kind kind, const QString &host, quint16 port)
{
    LineAddress a;
    a.kind = kind;
    a.host = host;
    a.port = port;
    return a;
}

// A resolver that knows the names it is given and nothing else; never the system's.
line::HostResolver knownNames(QHash<QString, QHostAddress> names)
{
    return [names](const QString &host, QObject *context, line::HostLookupDone done) {
        QTimer::singleShot(0, context, [=] {
            if (names.contains(host))
                done({names.value(host)}, {});
            else
                done({}, QStringLiteral("Host not found"));
        });
    };
}

// A port on which nothing listens: one a server had a moment ago.
quint16 closedPort(const QHostAddress &on)
{
    QTcpServer server;
    if (!server.listen(on))
        return 0;
    return server.serverPort();
}

} // namespace

// A TCP stream to a gateway or serial server, against servers of the test's own on loopback.
class tst_tcp_line : public QObject
{
    Q_OBJECT

private slots:
    void carriesBytesBothWays_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QHostAddress>("listenOn");
        QTest::addColumn<int>("kind");
        QTest::newRow("IPv4, rtu+tcp") << "127.0.0.1" << QHostAddress(QHostAddress::LocalHost)
                                       << int(LineAddress::Kind::RtuOverTcp);
        QTest::newRow("IPv6, tcp") << "::1" << QHostAddress(QHostAddress::LocalHostIPv6)
                                   << int(LineAddress::Kind::ModbusTcp);
        QTest::newRow("a name the resolver knows")
            << "gateway.test" << QHostAddress(QHostAddress::LocalHost)
            << int(LineAddress::Kind::RtuOverTcp);
    }

    void carriesBytesBothWays()
    {
        QFETCH(QString, host);
        QFETCH(QHostAddress, listenOn);
        QFETCH(int, kind);
        QTcpServer server;
        QVERIFY(server.listen(listenOn));
        TcpLine tcp(address(LineAddress::Kind(kind), host, server.serverPort()),
                    knownNames({{"gateway.test", QHostAddress(QHostAddress::LocalHost)}}));
        QVERIFY(!tcp.setsRate());
        QCOMPARE(tcp.carriesMbap(), LineAddress::Kind(kind) == LineAddress::Kind::ModbusTcp);
        QSignalSpy opened(&tcp, &line::ByteLine::opened);
        tcp.open({});
        QCOMPARE(opened.count(), 0);
        QVERIFY(opened.wait());
        QVERIFY(tcp.isOpen());
        QTRY_VERIFY(server.hasPendingConnections());
        QTcpSocket *peer = server.nextPendingConnection();

        const QByteArray request = QByteArray::fromHex("010300000007040CFF");
        tcp.write(request);
        QTRY_COMPARE(peer->bytesAvailable(), qint64(request.size()));
        QCOMPARE(peer->readAll(), request);

        QSignalSpy arrived(&tcp, &line::ByteLine::bytesArrived);
        peer->write(QByteArray::fromHex("0103"));
        QVERIFY(arrived.wait());
        QTRY_COMPARE(tcp.bytesAvailable(), 2);
        QCOMPARE(tcp.readAll(), QByteArray::fromHex("0103"));

        // What came and was not read is dropped.
        peer->write(QByteArray::fromHex("AABB"));
        QTRY_COMPARE(tcp.bytesAvailable(), 2);
        tcp.discardInput();
        QCOMPARE(tcp.bytesAvailable(), 0);
    }

    void openFailures_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("closedLoopbackPort");
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<QString>("reason");
        // A refusal on loopback and the resolver's answer come at once; the test then waits
        // out the connect time-out, which is kept short for that.
        QTest::newRow("refused, IPv4") << "127.0.0.1" << true << 1000 << "Connection refused";
        QTest::newRow("refused, IPv6") << "::1" << true << 1000 << "Connection refused";
        QTest::newRow("unknown name")
            << "nowhere.test" << false << 1000 << "the name does not resolve (Host not found)";
        QTest::newRow("no answer in time")
            << "slow.test" << false << 200 << "no connection within 200 ms";
    }

    void openFailures()
    {
        QFETCH(QString, host);
        QFETCH(bool, closedLoopbackPort);
        QFETCH(int, timeoutMs);
        QFETCH(QString, reason);
        const quint16 port = closedLoopbackPort ? closedPort(QHostAddress(host)) : 4001;
        QVERIFY(port != 0);
        // slow.test is looked up for ever.
        line::HostResolver resolver = host == "slow.test"
                                          ? [](const QString &, QObject *, line::HostLookupDone) {}
                                          : knownNames({});
        TcpLine tcp(address(LineAddress::Kind::RtuOverTcp, host, port), resolver);
        QSignalSpy failed(&tcp, &line::ByteLine::openFailed);
        QSignalSpy opened(&tcp, &line::ByteLine::opened);
        tcp.open({9600, timeoutMs});
        QVERIFY(failed.wait(timeoutMs + 2000));
        const QString text = failed.at(0).at(0).toString();
        QCOMPARE(
            text,
            QStringLiteral("cannot connect to %1 port %2: %3").arg(host).arg(port).arg(reason));
        // Said once: the connect time-out, the last thing an open arms, has had its turn.
        QVERIFY(runTimersDueWithin(timeoutMs + timeoutMs / 10));
        QCOMPARE(failed.count(), 1);
        QCOMPARE(opened.count(), 0);
        QVERIFY(!tcp.isOpen());
    }

    // The gateway rebooted: the line says so once and is closed; it opens again afterwards.
    void aDroppedConnectionFailsOnce()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        TcpLine tcp(address(LineAddress::Kind::RtuOverTcp, "127.0.0.1", server.serverPort()));
        QSignalSpy opened(&tcp, &line::ByteLine::opened);
        tcp.open({});
        QVERIFY(opened.wait());
        QTRY_VERIFY(server.hasPendingConnections());
        QSignalSpy failed(&tcp, &line::ByteLine::failed);
        delete server.nextPendingConnection();
        QVERIFY(failed.wait());
        QVERIFY2(failed.at(0).at(0).toString().startsWith(
                     QStringLiteral("the connection to 127.0.0.1 port %1 ended")
                         .arg(server.serverPort())),
                 qPrintable(failed.at(0).at(0).toString()));
        QVERIFY(!tcp.isOpen());
        QCOMPARE(tcp.write("x"), -1);

        tcp.open({});
        QVERIFY(opened.wait());
        QCOMPARE(opened.count(), 2);
        // Said once: the new connection's answer came after anything the old one's end could
        // still have queued.
        QCOMPARE(failed.count(), 1);
    }

    // A close while the connect is under way: nothing follows, and nothing is left connected.
    // A second line's open, started after the close, connects after the first one's would
    // have; then the first one's connect time-out passes.
    void closeCutsOffAnOpen()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        const LineAddress at
            = address(LineAddress::Kind::ModbusTcp, "127.0.0.1", server.serverPort());
        TcpLine tcp(at);
        QSignalSpy opened(&tcp, &line::ByteLine::opened);
        QSignalSpy failed(&tcp, &line::ByteLine::openFailed);
        const int timeoutMs = 300;
        tcp.open({9600, timeoutMs});
        tcp.close();
        TcpLine marker(at);
        QSignalSpy markerOpened(&marker, &line::ByteLine::opened);
        marker.open({});
        QVERIFY(markerOpened.wait());
        QVERIFY(runTimersDueWithin(timeoutMs + timeoutMs / 10));
        QCOMPARE(opened.count() + failed.count(), 0);
        QVERIFY(!tcp.isOpen());
    }
};

QTEST_GUILESS_MAIN(tst_tcp_line)
#include "tst_tcp_line.moc"
