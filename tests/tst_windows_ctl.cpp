#include "ctl_process.h"
#include "sim_process.h"
#include "wine_prefix.h"

#include "ports/com_mapping.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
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
// COM10 and above included, a silent port's time-outs, and a module that goes away. Then what
// a Windows user meets: a port above the window's COM16 reached through one of its slots, the
// hint after a port that does not open, and Windows' words in the help and the rows.
class tst_windows_ctl : public QObject
{
    Q_OBJECT

    std::unique_ptr<WinePrefix> m_wine;
    QTemporaryDir m_links; // COM1, COM12 and COM20 lead to links here, which each test's co2sim makes
    QString m_ctl;

    QString comLink(int n) const { return m_links.filePath(QStringLiteral("winCOM%1").arg(n)); }
    // A file beside co2ctl.exe: its settings folder.
    QString besideCtl(const QString &name) const { return QDir(QFileInfo(m_ctl).path()).filePath(name); }

private slots:
    void initTestCase()
    {
        m_wine = std::make_unique<WinePrefix>();
        QVERIFY(m_wine->isValid());
        QVERIFY(m_wine->mapComPorts({{1, comLink(1)}, {12, comLink(12)}, {20, comLink(20)}}));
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
        // Linux's own checks (the dialout group, brltty) are not a Windows user's business.
        QCOMPARE(checks, (QStringList{"device,ok", "holder,skipped", "latency,ok", "echo,ok",
                                      "module,ok"}));
        QVERIFY2(run.out.contains("Windows does not say which program holds a port"),
                 run.out.constData());
    }

    // An adapter that Windows numbered COM20, above the window's COM16: ports names it and the
    // scan that maps it, a scan without --ports finds it, scan --save makes the first free
    // slot of the window's list stand for it (COMn-address.txt holding COM20) and says which,
    // and that slot then reads the module, for co2ctl as for the window.
    void aPortAboveTheWindowsList()
    {
        const auto cleanUp = qScopeGuard([this] {
            QFile::remove(besideCtl(QStringLiteral("comm.set")));
            for (int n = 1; n <= 16; ++n)
                QFile::remove(besideCtl(QStringLiteral("COM%1-address.txt").arg(n)));
        });
        SimProcess sim(m_links.path(), QStringLiteral("winCOM20"), kFixed);
        QVERIFY(sim.start());

        const CtlRun before = m_wine->run(m_ctl, {"--format", "csv", "ports"});
        QCOMPARE(before.exitCode, 0);
        const QStringList rows = before.outLines();
        QVERIFY2(rows.filter(QRegularExpression(QStringLiteral("^COM20,COM20,"))).size() == 1,
                 before.out.constData());
        QVERIFY2(before.err.contains("no slot of it leads to COM20: co2ctl scan --ports COM20 --save"),
                 before.err.constData());

        const CtlRun everyPort
            = m_wine->run(m_ctl, {"--format", "csv", "scan", "--bauds", "19200"});
        QCOMPARE(everyPort.exitCode, 0);
        QVERIFY2(everyPort.outLines().contains(QStringLiteral("COM20,COM20,19200,1,address")),
                 everyPort.out.constData());

        const CtlRun saved = m_wine->run(m_ctl, {"scan", "--ports", "COM20", "--bauds", "19200",
                                                 "--save"});
        QCOMPARE(saved.exitCode, 0);
        static const QRegularExpression said(
            QStringLiteral("its COM([0-9]+) now stands for COM20 \\((.+)\\)"));
        const auto match = said.match(QString::fromUtf8(saved.err));
        QVERIFY2(match.hasMatch(), saved.err.constData());
        const int slot = match.captured(1).toInt();
        // The first free one: COM1 and COM12 are Wine's ports here.
        QVERIFY2(slot >= 2 && slot <= 16 && slot != 12, saved.err.constData());
        QFile file(besideCtl(ports::addressFileName(slot)));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("COM20\r\n"));
        // Paths as Windows writes them.
        QVERIFY2(match.captured(2).contains(u'\\') && !match.captured(2).contains(u'/'),
                 qPrintable(match.captured(2)));
        QVERIFY2(saved.err.contains(QStringLiteral("saved COM%1 at 19200 in ").arg(slot).toUtf8()),
                 saved.err.constData());
        QFile commSet(besideCtl(QStringLiteral("comm.set")));
        QVERIFY(commSet.open(QIODevice::ReadOnly));
        QCOMPARE(commSet.readAll(), QStringLiteral("%1,19200\r\n").arg(slot).toLatin1());

        // comm.set's port: the slot, which leads to COM20.
        const CtlRun read = m_wine->run(m_ctl, {"--format", "csv", "read"});
        QCOMPARE(read.exitCode, 0);
        QVERIFY2(read.outLines().value(1).endsWith(QStringLiteral(",COM%1,1,410,23.50,45.12,300,").arg(slot)),
                 read.out.constData());
        QVERIFY(!sim.loggedRequests().isEmpty());

        const CtlRun after = m_wine->run(m_ctl, {"--format", "csv", "ports"});
        QVERIFY2(after.outLines().filter(QStringLiteral("COM%1,COM20,COM20,").arg(slot)).size() == 1
                     || after.out.contains(QStringLiteral("\"COM%1,COM20\",COM20,").arg(slot).toUtf8()),
                 after.out.constData());
        QVERIFY2(!after.err.contains("no slot"), after.err.constData());
    }

    // ports lists what Windows has: no row for a COM number without a port behind it, and no
    // by-id column, which only Linux fills.
    void portsAsWindowsHasThem()
    {
        const CtlRun run = m_wine->run(m_ctl, {"--format", "csv", "ports"});
        QCOMPARE(run.exitCode, 0);
        const QStringList rows = run.outLines();
        QCOMPARE(rows.value(0), QStringLiteral("port,device,description,vid_pid,serial,access,holder"));
        for (const QString &row : rows.mid(1))
            QVERIFY2(!row.contains(QLatin1String(",missing,")), qPrintable(row));
    }

    // A port that does not open says what to do next, as doctor would: where Windows shows
    // its adapters for one that is not there.
    void hintAfterAPortThatDoesNotOpen_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("read") << QStringList{"-p", "COM200", "read"};
        QTest::newRow("param get") << QStringList{"-p", "COM200", "param", "get"};
        QTest::newRow("scan") << QStringList{"scan", "--ports", "COM200", "--bauds", "9600"};
    }
    void hintAfterAPortThatDoesNotOpen()
    {
        QFETCH(QStringList, arguments);
        const CtlRun run = m_wine->run(m_ctl, arguments);
        QCOMPARE(run.exitCode, 3);
        const QStringList err = run.errLines();
        QVERIFY2(err.value(0).startsWith(QLatin1String("co2ctl: COM200: cannot open: no such device")),
                 run.err.constData());
        QCOMPARE(err.filter(QRegularExpression(QStringLiteral("^hint: "))).size(), 1);
        QVERIFY2(run.err.contains("Device Manager lists it under Ports (COM & LPT)"),
                 run.err.constData());
    }

    // The help a Windows user reads: COM names, Windows' keys and line continuation, nothing
    // of Linux's paths, signals, groups or the monitor this build lacks.
    void windowsWordsInTheHelp_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("co2ctl --help") << QStringList{"--help"};
        for (const char *command : {"scan", "read", "param", "survey", "ports", "doctor"})
            QTest::newRow(command) << QStringList{QLatin1String(command), "--help"};
    }
    void windowsWordsInTheHelp()
    {
        QFETCH(QStringList, arguments);
        const CtlRun run = m_wine->run(m_ctl, arguments);
        QCOMPARE(run.exitCode, 0);
        const QString help = QString::fromUtf8(run.out);
        for (const char *linuxWord : {"/dev/", "ttyUSB", "by-id", "SIGTERM", "SIGHUP", "dialout",
                                  "brltty", "monitor --config", "/etc/"})
            QVERIFY2(!help.contains(QLatin1String(linuxWord)), linuxWord);
        for (const QString &line : help.split(QLatin1Char('\n')))
            QVERIFY2(!line.trimmed().endsWith(QLatin1Char('\\')), qPrintable(line));
        if (arguments.first() == QLatin1String("--help"))
            QVERIFY(help.contains(QLatin1String("--samples 10 ^")));
        if (arguments.first() == QLatin1String("read"))
            QVERIFY(help.contains(QLatin1String("Ctrl+C (or Ctrl+Break)")));
    }

    // Rows to a pipe or a file stay UTF-8, whatever the console's code page; the console gets
    // them as its own characters (the table's °C at code page 437: windowsConsole below).
    void aPipeGetsUtf8()
    {
        SimProcess sim(m_links.path(), QStringLiteral("winCOM1"), kFixed);
        QVERIFY(sim.start());
        const CtlRun run = m_wine->run(m_ctl, {"-p", "COM1", "-b", "19200", "--format", "table", "read"});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains("temperature (\xC2\xB0""C)"), run.out.constData());
    }

    // In a console at code page 437, as a Western Windows opens one: the table's °C as the
    // console's own character, not its UTF-8 bytes read as 437 ("┬░C"). Wine gives a program
    // whose output is a terminal a console of its own, which it shows on that terminal in
    // UTF-8: script(1) is the terminal.
    void windowsConsole()
    {
        SimProcess sim(m_links.path(), QStringLiteral("winCOM1"), kFixed);
        QVERIFY(sim.start());
        const QString ctl = QStringLiteral("Z:") + QString(m_ctl).replace(u'/', u'\\');
        QProcess console;
        console.setProcessEnvironment(m_wine->environment());
        console.start(QStringLiteral("script"),
                      {"-qec",
                       QStringLiteral("wine cmd /c \"chcp 437 >nul & %1 -p COM1 -b 19200 read\"")
                           .arg(ctl),
                       "/dev/null"});
        QVERIFY(console.waitForFinished(60'000));
        static const QRegularExpression escapes(QStringLiteral("\x1b\\[[0-9;?]*[A-Za-z]"));
        const QString shown = QString::fromUtf8(console.readAllStandardOutput()).remove(escapes);
        QCOMPARE(console.exitCode(), 0);
        QVERIFY2(shown.contains(QStringLiteral("temperature (°C)")), qPrintable(shown));
        QVERIFY2(!shown.contains(QStringLiteral("┬░")), qPrintable(shown));
        QVERIFY2(shown.contains(QStringLiteral("23.50")), qPrintable(shown));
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
