// The broker's name looked up while a name server does not answer: the monitor serves its
// buses and its metrics all the while, and stops when asked. The look-up that never ends is
// the test's own getaddrinfo() (support/unanswered_lookup.cpp), preloaded into co2ctl.

#include "ctl_process.h"
#include "sim_process.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

int freePort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        qFatal("no free loopback port");
    return server.serverPort();
}

QByteArray scrape(int port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    if (!socket.waitForConnected(1000))
        return {};
    socket.write("GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray answer;
    while (socket.waitForReadyRead(2000))
        answer += socket.readAll();
    return answer;
}

// The good readings of station 1 of bus a that /metrics counts; -1 when it does not answer.
int goodReadings(int port)
{
    static const QRegularExpression ok(
        QStringLiteral(
            "^co2tool_exchanges_total\\{bus=\"a\",station=\"1\",result=\"ok\"\\} (\\d+)$"),
        QRegularExpression::MultilineOption);
    const auto m = ok.match(QString::fromUtf8(scrape(port)));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

} // namespace

class TestMonitorLookup : public QObject
{
    Q_OBJECT

private slots:
    void pollingGoesOnWhileTheBrokersNameIsLookedUp()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        SimProcess sim(dir.path(), QStringLiteral("busA"),
                       {QStringLiteral("--station"), QStringLiteral("1")});
        QVERIFY(sim.start());
        const int metrics = freePort();
        const QString config = dir.filePath(QStringLiteral("lookup.ini"));
        QFile f(config);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[mqtt]\nbroker = mqtt://broker.unanswered.test\n[metrics]\nlisten = 127.0.0.1:"
                + QByteArray::number(metrics) + "\n[bus.a]\nport = " + sim.linkPath().toUtf8()
                + "\nstations = 1\ninterval = 200\ntimeout = 100\n");
        f.close();

        const QString mark = dir.filePath(QStringLiteral("looking-up"));
        QProcess monitor;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(CO2_UNANSWERED_LOOKUP));
        env.insert(QStringLiteral("UNANSWERED_LOOKUP_MARK"), mark);
        // A build with AddressSanitizer wants its runtime first; the preloaded library is
        // a few lines without it.
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("verify_asan_link_order=0"));
        monitor.setProcessEnvironment(env);
        monitor.start(CtlProcess::program(),
                      {QStringLiteral("monitor"), QStringLiteral("--config"), config});
        QVERIFY(monitor.waitForStarted(5000));

        // The look-up has begun and does not end...
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(mark), 10000);
        // ...and the bus is polled, and the endpoint answers, meanwhile.
        QTRY_VERIFY_WITH_TIMEOUT(goodReadings(metrics) >= 3, 10000);
        const int before = goodReadings(metrics);
        QTRY_VERIFY_WITH_TIMEOUT(goodReadings(metrics) >= before + 3, 10000);
        QVERIFY(scrape(metrics).contains("co2tool_mqtt_connected 0\n"));
        QVERIFY(QFile::exists(mark));

        // A stop is not held up by the look-up either.
        ::kill(pid_t(monitor.processId()), SIGTERM);
        QVERIFY(monitor.waitForFinished(10000));
        QCOMPARE(monitor.exitStatus(), QProcess::NormalExit);
        QCOMPARE(monitor.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestMonitorLookup)
#include "tst_monitor_lookup.moc"
