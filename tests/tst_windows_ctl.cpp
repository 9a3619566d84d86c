#include "ctl_process.h"
#include "sim_process.h"
#include "wine_prefix.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

const QStringList kFixed{"--fixed", "410,2350,4512,300", "--baud", "19200"};

// What two runs of co2ctl have in common when one named the port by its Linux path and the
// other by its Windows COM name: the times and the names of the port go.
QString comparable(QString text, const QStringList &portNames)
{
    static const QRegularExpression time(
        QStringLiteral("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}([+-]\\d\\d:\\d\\d|Z)"));
    static const QRegularExpression pts(QStringLiteral("/dev/pts/\\d+"));
    text.replace(time, QStringLiteral("TIME"));
    text.replace(pts, QStringLiteral("PORT"));
    for (const QString &name : portNames)
        text.replace(name, QStringLiteral("PORT"));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

} // namespace

// co2ctl.exe under Wine against co2sim on a pseudo-terminal that Wine maps to a COM port, and
// on the network: the same rows and exit status as the Linux co2ctl on the same kind of line,
// COM10 and above included, a silent port's time-outs, and a module that goes away.
class tst_windows_ctl : public QObject
{
    Q_OBJECT

    std::unique_ptr<WinePrefix> m_wine;
    QTemporaryDir m_links; // COM1 and COM12 lead to links here, which each test's co2sim makes
    QString m_ctl;

    QString comLink(int n) const { return m_links.filePath(QStringLiteral("winCOM%1").arg(n)); }

private slots:
    void initTestCase()
    {
        m_wine = std::make_unique<WinePrefix>();
        QVERIFY(m_wine->isValid());
        QVERIFY(m_wine->mapComPorts({{1, comLink(1)}, {12, comLink(12)}}));
        m_ctl = WinePrefix::windowsBuild(QStringLiteral("co2ctl.exe"));
        const CtlRun version = m_wine->run(m_ctl, {"--version"});
        QCOMPARE(version.exitCode, 0);
        QVERIFY2(version.out.startsWith("co2ctl "), version.out.constData());
    }

    // Each command as the Linux co2ctl runs it, beside a co2sim of its own with the same
    // options: the same rows, the same exit status.
    void sameAsOnLinux_data()
    {
        QTest::addColumn<int>("com");
        QTest::addColumn<QStringList>("simOptions");
        QTest::addColumn<QStringList>("arguments"); // PORT stands for the port
        QTest::addColumn<int>("status");
        const QStringList csv{"--format", "csv", "-b", "19200"};
        QTest::newRow("read, COM1")
            << 1 << kFixed << csv + QStringList{"-p", "PORT", "read", "--count", "3", "--interval", "50"}
            << 0;
        QTest::newRow("read, COM12")
            << 12 << kFixed << csv + QStringList{"-p", "PORT", "read"} << 0;
        QTest::newRow("param get") << 1 << kFixed << csv + QStringList{"-p", "PORT", "param", "get"}
                                   << 0;
        QTest::newRow("param set")
            << 12 << kFixed << csv + QStringList{"-p", "PORT", "param", "set", "alarm", "800"} << 0;
        QTest::newRow("scan") << 1 << kFixed + QStringList{"--station", "7"}
                              << QStringList{"--format", "csv", "scan", "--ports", "PORT", "--bauds",
                                             "9600,19200", "--stations", "1-8"}
                              << 0;
        QTest::newRow("a silent port: time-outs")
            << 1 << kFixed + QStringList{"--drop-every", "1"}
            << csv + QStringList{"-p", "PORT", "read", "--count", "2", "--interval", "0"} << 1;
    }
    void sameAsOnLinux()
    {
        QFETCH(int, com);
        QFETCH(QStringList, simOptions);
        QFETCH(QStringList, arguments);
        QFETCH(int, status);

        QTemporaryDir dir;
        SimProcess onLinux(dir.path(), QStringLiteral("ttyMODULE"), simOptions);
        QVERIFY(onLinux.start());
        const CtlRun linux = CtlProcess::run(
            QStringList(arguments).replaceInStrings(QStringLiteral("PORT"), onLinux.linkPath()));
        onLinux.stop();

        const QString comName = QStringLiteral("COM%1").arg(com);
        SimProcess onWindows(m_links.path(), QStringLiteral("winCOM%1").arg(com), simOptions);
        QVERIFY(onWindows.start());
        const CtlRun windows
            = m_wine->run(m_ctl, QStringList(arguments).replaceInStrings(QStringLiteral("PORT"), comName));

        QCOMPARE(windows.exitCode, status);
        QCOMPARE(linux.exitCode, status);
        QCOMPARE(comparable(QString::fromUtf8(windows.out), {comName}),
                 comparable(QString::fromUtf8(linux.out), {onLinux.linkPath()}));
        QCOMPARE(onWindows.loggedRequests(), onLinux.loggedRequests());
    }

    // co2sim ends during an endless read (the adapter pulled out) and comes back: rows before,
    // a disconnected row for each round missed, rows after, and an end at Ctrl-C.
    void aModuleThatGoesAwayAndComesBack()
    {
        SimProcess first(m_links.path(), QStringLiteral("winCOM1"),
                         kFixed + QStringList{"--hangup-after", "3"});
        QVERIFY(first.start());
        QProcess ctl;
        m_wine->start(ctl, m_ctl,
                      {"-p", "COM1", "-b", "19200", "read", "--count", "0", "--interval", "100"});
        QVERIFY(ctl.waitForStarted());
        QByteArray out, err;
        const auto gather = [&] {
            out += ctl.readAllStandardOutput();
            err += ctl.readAllStandardError();
        };
        QVERIFY(first.process().waitForFinished(30'000));
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         gather();
                         return out.count("disconnected") >= 3;
                     },
                     30'000),
                 err.constData());

        SimProcess again(m_links.path(), QStringLiteral("winCOM1"), kFixed);
        QVERIFY(again.start());
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         gather();
                         return again.loggedRequests().size() >= 3
                                && out.endsWith("410,23.50,45.12,300,\r\n");
                     },
                     30'000),
                 err.constData());
        ::kill(pid_t(ctl.processId()), SIGINT);
        if (!ctl.waitForFinished(20'000)) {
            ctl.kill();
            QFAIL("Ctrl-C did not end co2ctl.exe");
        }
        gather();
        QCOMPARE(ctl.exitCode(), 1);

        QStringList kinds;
        for (const QString &row : QString::fromUtf8(out).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).mid(1)) {
            const QString kind = row.endsWith(QLatin1String(",disconnected")) ? QStringLiteral("away")
                                 : row.endsWith(QLatin1String("410,23.50,45.12,300,"))
                                     ? QStringLiteral("good")
                                     : row;
            if (kinds.isEmpty() || kinds.last() != kind)
                kinds << kind;
        }
        QCOMPARE(kinds, (QStringList{"good", "away", "good"}));
        QVERIFY2(err.contains("COM1 at 19200: the port failed ("), err.constData());
        QVERIFY2(err.contains("COM1 at 19200: the port is back after "), err.constData());
    }

    // The network forms, to co2sim's listeners on loopback.
    void overTheNetwork_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::newRow("Modbus TCP") << "tcp";
        QTest::newRow("RTU over TCP") << "rtu+tcp";
        QTest::newRow("RFC 2217") << "rfc2217";
    }
    void overTheNetwork()
    {
        QFETCH(QString, scheme);
        QTemporaryDir dir;
        SimProcess sim(dir.path(), QStringLiteral("ttyMODULE"), kFixed);
        sim.listen({scheme + QStringLiteral("://127.0.0.1:0")});
        QVERIFY(sim.start());
        const CtlRun run = m_wine->run(m_ctl, {"-p", sim.listenAddress(), "-b", "19200", "--format",
                                               "csv", "read", "--count", "2", "--interval", "0"});
        QCOMPARE(run.exitCode, 0);
        const QStringList rows = run.outLines();
        QCOMPARE(rows.size(), 3);
        for (const QString &row : rows.mid(1))
            QVERIFY2(row.endsWith(QStringLiteral(",1,410,23.50,45.12,300,")), qPrintable(row));
    }

    // doctor on Windows: what Windows can tell (the port there, the latency timer of an FTDI
    // adapter), the Linux checks skipped with why, then the echo and the module on the wire.
    void doctorOnWindows()
    {
        SimProcess sim(m_links.path(), QStringLiteral("winCOM1"), kFixed);
        QVERIFY(sim.start());
        const CtlRun run = m_wine->run(m_ctl, {"-p", "COM1", "-b", "19200", "--format", "csv", "doctor"});
        QCOMPARE(run.exitCode, 0);
        QStringList checks;
        for (const QString &row : run.outLines().mid(1))
            checks << row.section(u',', 0, 1);
        QCOMPARE(checks, (QStringList{"device,ok", "permission,skipped", "holder,skipped",
                                      "brltty,skipped", "latency,ok", "echo,ok", "module,ok"}));
        QVERIFY2(run.out.contains("Windows does not say which program holds a port"),
                 run.out.constData());
    }

    // The monitor needs an MQTT client that this build does not have: it says so.
    void noMonitorOnWindows()
    {
        const CtlRun run = m_wine->run(m_ctl, {"monitor", "--config", "building.conf"});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains("monitor: not in the Windows co2ctl"), run.err.constData());
    }
};

QTEST_GUILESS_MAIN(tst_windows_ctl)
#include "tst_windows_ctl.moc"
