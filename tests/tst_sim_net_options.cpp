#include "listen_address.h"
#include "net_faults.h"

#include <QTest>

// Where co2sim listens, and which replies the network box's faults hit.
class tst_sim_net_options : public QObject
{
    Q_OBJECT

private slots:
    // What is taken, as co2sim prints it back; an empty text for what is refused.
    void listenAddress_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("parsed");
        QTest::newRow("rtu+tcp") << "rtu+tcp://127.0.0.1:5020"
                                 << "rtu+tcp://127.0.0.1:5020";
        QTest::newRow("tcp") << "tcp://127.0.0.1:5502"
                             << "tcp://127.0.0.1:5502";
        QTest::newRow("tcp without a port: 502") << "tcp://127.0.0.1"
                                                 << "tcp://127.0.0.1:502";
        QTest::newRow("rfc2217") << "rfc2217://127.0.0.1:5021"
                                 << "rfc2217://127.0.0.1:5021";
        QTest::newRow("IPv6 loopback") << "rtu+tcp://[::1]:0"
                                       << "rtu+tcp://[::1]:0";
        QTest::newRow("every address") << "tcp://0.0.0.0:0"
                                       << "tcp://0.0.0.0:0";
        QTest::newRow("blanks around") << " tcp://127.0.0.1:1 "
                                       << "tcp://127.0.0.1:1";
        QTest::newRow("rtu+tcp without a port") << "rtu+tcp://127.0.0.1"
                                                << "";
        QTest::newRow("rfc2217 without a port") << "rfc2217://127.0.0.1"
                                                << "";
        QTest::newRow("port beyond 65535") << "tcp://127.0.0.1:65536"
                                           << "";
        QTest::newRow("a name: not looked up") << "tcp://localhost:502"
                                               << "";
        QTest::newRow("IPv6 without brackets") << "tcp://::1:502"
                                               << "";
        QTest::newRow("IPv4 in brackets") << "tcp://[127.0.0.1]:502"
                                          << "";
        QTest::newRow("not an address") << "tcp://999.1.1.1:502"
                                        << "";
        QTest::newRow("another scheme") << "udp://127.0.0.1:502"
                                        << "";
        QTest::newRow("a device") << "/dev/ttyUSB0"
                                  << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void listenAddress()
    {
        QFETCH(QString, text);
        QFETCH(QString, parsed);
        QString error;
        const auto address = sim::parseListenAddress(text, &error);
        QCOMPARE(address ? address->text() : QString(), parsed);
        if (!address)
            QVERIFY2(error.contains(QLatin1String("rtu+tcp://HOST:PORT"))
                         && error.contains(QLatin1String("tcp://HOST[:PORT]"))
                         && error.contains(QLatin1String("rfc2217://HOST:PORT")),
                     qPrintable(error));
    }

    void replyFate_data()
    {
        QTest::addColumn<int>("dropEvery");
        QTest::addColumn<int>("lateEvery");
        QTest::addColumn<QList<int>>("fates"); // of replies 1-6: -1 dropped, else ms late
        QTest::newRow("none") << 0 << 0 << QList<int>{0, 0, 0, 0, 0, 0};
        QTest::newRow("every 3rd lost") << 3 << 0 << QList<int>{0, 0, -1, 0, 0, -1};
        QTest::newRow("every 2nd late") << 0 << 2 << QList<int>{0, 500, 0, 500, 0, 500};
        QTest::newRow("a lost one is not late too") << 3 << 2 << QList<int>{0, 500, -1, 500, 0, -1};
    }
    void replyFate()
    {
        QFETCH(int, dropEvery);
        QFETCH(int, lateEvery);
        QFETCH(QList<int>, fates);
        sim::NetFaults faults;
        faults.dropEvery = dropEvery;
        faults.lateEvery = lateEvery;
        faults.lateMs = 500;
        for (int n = 1; n <= fates.size(); ++n) {
            const sim::ReplyFate fate = sim::replyFate(n, faults);
            QCOMPARE(fate.dropped ? -1 : fate.lateMs, fates[n - 1]);
        }
    }
};

QTEST_APPLESS_MAIN(tst_sim_net_options)
#include "tst_sim_net_options.moc"
