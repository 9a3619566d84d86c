#include "ctl_process.h"
#include "sim_process.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include "held_port.h"
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

// The values co2sim is pinned to, and how a reading row shows them.
const QStringList kFixed{"--fixed", "410,2350,4512,300"};
const QString kValues = QStringLiteral("410,23.50,45.12,300");

const QRegularExpression
    kTime(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d$"));

// A reading row's fields after the time.
QString afterTime(const QString &row)
{
    return row.mid(row.indexOf(QLatin1Char(',')) + 1);
}

} // namespace

// co2ctl read end to end against co2sim on a pseudo-terminal: the rows in each format,
// each kind of error with its text and exit status, the summary, an interrupt, the trace,
// and ports that do not open or fail.
class tst_e2e_ctl_read : public QObject
{
    Q_OBJECT

    struct Rig
    {
        QTemporaryDir dir;
        SimProcess sim;
        explicit Rig(const QStringList &options)
            : sim(dir.path(), QStringLiteral("ttyMODULE"), options)
        {}
        QStringList line() const { return {"-p", sim.linkPath()}; }
    };

private slots:
    void csv()
    {
        Rig rig(kFixed);
        QVERIFY(rig.sim.start());
        const CtlRun run = CtlProcess::run(rig.line() + QStringList{"read"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QByteArray());
        QVERIFY(run.out.endsWith("\r\n"));
        const QStringList lines = run.outLines();
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], QStringLiteral("time,port,station,co2_ppm,temperature_c,humidity_rh,"
                                          "illuminance_lux,error"));
        QVERIFY2(kTime.match(lines[1].section(u',', 0, 0)).hasMatch(), qPrintable(lines[1]));
        QCOMPARE(afterTime(lines[1]), rig.sim.linkPath() + QStringLiteral(",1,") + kValues + u',');
        QCOMPARE(rig.sim.loggedRequests(), QStringList{"01 03 00 00 00 04 44 09"});
    }

    void json()
    {
        Rig rig(kFixed + QStringList{"--station", "7"});
        QVERIFY(rig.sim.start());
        const CtlRun run
            = CtlProcess::run(rig.line() + QStringList{"-s", "7", "--format", "json", "read"});
        QCOMPARE(run.exitCode, 0);
        const QStringList lines = run.outLines();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].endsWith(QStringLiteral(
                     "\"station\":7,\"co2_ppm\":410,\"temperature_c\":23.50,\"humidity_rh\":45.12,"
                     "\"illuminance_lux\":300,\"error\":null}")),
                 qPrintable(lines[0]));
    }

    void table()
    {
        Rig rig(kFixed);
        QVERIFY(rig.sim.start());
        const CtlRun run = CtlProcess::run(rig.line() + QStringList{"--format", "table", "read"});
        QCOMPARE(run.exitCode, 0);
        const QStringList lines = run.outLines();
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].startsWith(QLatin1String("time ")));
        QVERIFY(lines[0].contains(u"temperature (°C)"));
        const QStringList cells = lines[1].split(u' ', Qt::SkipEmptyParts);
        QCOMPARE(cells.mid(1),
                 (QStringList{rig.sim.linkPath(), "1", "410", "23.50", "45.12", "300"}));
        // Aligned: each value ends where its caption ends.
        QCOMPARE(lines[1].indexOf(QLatin1String("23.50")) + 5, lines[0].indexOf(u"(°C)") + 4);
    }

    // Each kind of error: its text in the row, the values empty, a line on stderr saying
    // where and what, exit status 1.
    void errors_data()
    {
        QTest::addColumn<QStringList>("simOptions");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("says");
        QTest::newRow("silent") << QStringList{"--drop-every", "1"} << "timeout"
                                << "no reply within 100 ms";
        QTest::newRow("corrupt CRC") << QStringList{"--corrupt-crc"} << "crc"
                                     << "a reply with a wrong CRC";
        QTest::newRow("exception") << QStringList{"--exception", "4"} << "exception 4"
                                   << "the module answered exception 4 (server device failure)";
        QTest::newRow("wrong station") << QStringList{"--wrong-station"} << "malformed"
                                       << "a reply of the wrong station, function or length";
    }
    void errors()
    {
        QFETCH(QStringList, simOptions);
        QFETCH(QString, error);
        QFETCH(QString, says);
        Rig rig(kFixed + simOptions);
        QVERIFY(rig.sim.start());
        const CtlRun run = CtlProcess::run(rig.line() + QStringList{"--timeout", "100", "read"});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(afterTime(run.outLines().value(1)),
                 rig.sim.linkPath() + QStringLiteral(",1,,,,,") + error);
        QCOMPARE(run.errLines().value(0),
                 QStringLiteral("co2ctl: %1 at 9600, station 1: %2").arg(rig.sim.linkPath(), says));
        // A hint follows when nothing answered; an exception is an answer.
        QCOMPARE(run.errLines().size(), error.startsWith(u"exception") ? 1 : 2);
        // One retry by default: the request went out twice, unless it was answered.
        QCOMPARE(rig.sim.loggedRequests().size(), error.startsWith(u"exception") ? 1 : 2);
    }

    // Two rounds of three stations, one of them absent: a row per station per round in
    // order, and the summary per station on stderr.
    void roundsAndSummary()
    {
        Rig rig(kFixed + QStringList{"--station", "1,2"});
        QVERIFY(rig.sim.start());
        const CtlRun run = CtlProcess::run(rig.line()
                                           + QStringList{"-s", "1-3", "--timeout", "50", "read",
                                                         "--count", "2", "--interval", "0"});
        QCOMPARE(run.exitCode, 1);
        QStringList rows = run.outLines().mid(1);
        for (QString &row : rows)
            row = afterTime(row).section(u',', 1);
        const QString good = kValues + u',';
        QCOMPARE(rows, (QStringList{"1," + good, "2," + good, "3,,,,,timeout", "1," + good,
                                    "2," + good, "3,,,,,timeout"}));
        const QStringList summary = run.errLines().filter(QStringLiteral("summary: "));
        QCOMPARE(summary.size(), 3);
        QVERIFY2(summary[0].startsWith(QStringLiteral("summary: %1 at 9600, station 1: 2 requests, "
                                                      "2 good; exchange time min ")
                                           .arg(rig.sim.linkPath())),
                 qPrintable(summary[0]));
        QVERIFY(summary[2].endsWith(QLatin1String("station 3: 2 requests, 0 good, 2 timeout")));
        QCOMPARE(run.errLines().filter(QStringLiteral("no reply within 50 ms")).size(), 2);
    }

    // SIGINT or SIGTERM during an endless read: it ends after the exchange under way, every
    // row a whole line, the summary printed, the exit status that of the results.
    void interrupted_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGTERM") << int(SIGTERM);
    }
    void interrupted()
    {
        QFETCH(int, signal);
        Rig rig(kFixed + QStringList{"--baud", "9600"});
        QVERIFY(rig.sim.start());
        QProcess ctl;
        ctl.start(CtlProcess::program(),
                  rig.line() + QStringList{"read", "--count", "0", "--interval", "0"});
        QVERIFY(ctl.waitForStarted());
        // Rows are flushed as they are made: wait until a few have come.
        QByteArray out;
        while (out.count('\n') < 4 && ctl.waitForReadyRead(20'000))
            out += ctl.readAllStandardOutput();
        QVERIFY(out.count('\n') >= 4);
        ::kill(pid_t(ctl.processId()), signal);
        QVERIFY(ctl.waitForFinished(20'000));
        QCOMPARE(ctl.exitStatus(), QProcess::NormalExit);
        QCOMPARE(ctl.exitCode(), 0);
        out += ctl.readAllStandardOutput();
        QVERIFY(out.endsWith("\r\n"));
        const QStringList rows
            = QString::fromUtf8(out).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        for (const QString &row : rows.mid(1))
            QCOMPARE(afterTime(row), rig.sim.linkPath() + QStringLiteral(",1,") + kValues + u',');
        const QString err = QString::fromUtf8(ctl.readAllStandardError());
        QCOMPARE(err, QStringLiteral("summary: %1 at 9600, station 1: %2 requests, %2 good")
                              .arg(rig.sim.linkPath())
                              .arg(rows.size() - 1)
                          + err.mid(err.indexOf(QLatin1String("; exchange time"))));
        QVERIFY(err.endsWith(QLatin1String(" ms\n")));
    }

    // --trace: each request and reply in the window's form, timed, on stderr; noise that
    // never made a reply shows too (and the retry that followed it got the reading).
    void trace()
    {
        Rig rig(kFixed + QStringList{"--garbage-every", "2"});
        QVERIFY(rig.sim.start());
        const CtlRun run = CtlProcess::run(
            rig.line() + QStringList{"--trace", "read", "--count", "2", "--interval", "0"});
        QCOMPARE(run.exitCode, 0);
        const QStringList trace = run.errLines().filter(QRegularExpression(" [<>] "));
        QCOMPARE(trace.size(), 6);
        const QString reply = QStringLiteral("01 03 08 01 9A 09 2E 11 A0 01 2C 83 DE ");
        const QStringList expected{"> 01 03 00 00 00 04 44 09 ", "< " + reply,
                                   "> 01 03 00 00 00 04 44 09 ", "< FF 00 A5 " + reply,
                                   "> 01 03 00 00 00 04 44 09 ", "< " + reply};
        for (int i = 0; i < trace.size(); ++i) {
            QVERIFY2(kTime.match(trace[i].section(u' ', 0, 0)).hasMatch(), qPrintable(trace[i]));
            QCOMPARE(trace[i].section(u' ', 1), expected[i]);
        }
    }

    // A port that does not open: exit status 3, one line why, nothing on stdout.
    void portDoesNotOpen()
    {
        QTemporaryDir dir;
        const CtlRun missing
            = CtlProcess::run({"-p", dir.filePath(QStringLiteral("ttyNONE")), "read"});
        QCOMPARE(missing.exitCode, 3);
        QCOMPARE(missing.out, QByteArray());
        QCOMPARE(missing.errLines(),
                 QStringList{QStringLiteral("co2ctl: %1: cannot open: no such device")
                                 .arg(dir.filePath(QStringLiteral("ttyNONE")))});

        // Held by another program (a serial line takes a lock file, which binds root too).
        Rig rig(kFixed);
        QVERIFY(rig.sim.start());
        HeldPort holder(rig.sim.linkPath());
        QVERIFY(holder.isOpen());
        const CtlRun held = CtlProcess::run(rig.line() + QStringList{"param", "get"});
        QCOMPARE(held.exitCode, 3);
        // The holder named, as ports and doctor name it: this test.
        QVERIFY2(held.err.startsWith(QStringLiteral("co2ctl: %1: cannot open: in use by ")
                                         .arg(rig.sim.linkPath())
                                         .toUtf8())
                     && held.err.contains(QStringLiteral("(process %1)")
                                              .arg(QCoreApplication::applicationPid())
                                              .toUtf8()),
                 held.err.constData());
        QCOMPARE(rig.sim.loggedRequests(), QStringList{});
    }

    // The adapter pulled out during a read that is not to wait for it (--reconnect no): the
    // exchange under way gives a disconnected row, one line says so, and co2ctl ends with
    // exit status 3 at once.
    void portFails()
    {
        Rig rig(kFixed + QStringList{"--hangup-after", "2"});
        QVERIFY(rig.sim.start());
        const CtlRun run = CtlProcess::run(
            rig.line()
            + QStringList{"read", "--count", "0", "--interval", "20", "--reconnect", "no"});
        QCOMPARE(run.exitCode, 3);
        const QStringList rows = run.outLines().mid(1);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(afterTime(rows[2]), rig.sim.linkPath() + QStringLiteral(",1,,,,,disconnected"));
        QVERIFY2(run.errLines().value(0).startsWith(
                     QStringLiteral("co2ctl: %1 at 9600, station 1: the port failed")
                         .arg(rig.sim.linkPath())),
                 run.err.constData());
    }

    // Without -p and -b: the port and rate the window saved in comm.set beside co2ctl, and
    // COMn found as the window finds it, a link in the same folder first.
    void portFromCommSet()
    {
        QTemporaryDir dir;
        const QString ctl = dir.filePath(QStringLiteral("co2ctl"));
        QVERIFY(QFile::copy(CtlProcess::program(), ctl));
        QFile commSet(dir.filePath(QStringLiteral("comm.set")));
        QVERIFY(commSet.open(QIODevice::WriteOnly));
        commSet.write("4,19200\r\n");
        commSet.close();
        SimProcess sim(dir.path(), QStringLiteral("COM4"),
                       kFixed + QStringList{"--only-baud", "19200"});
        QVERIFY(sim.start());
        const CtlRun run = CtlProcess::run({"read"}, ctl);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(afterTime(run.outLines().value(1)), QStringLiteral("COM4,1,") + kValues + u',');
    }
};

QTEST_GUILESS_MAIN(tst_e2e_ctl_read)
#include "tst_e2e_ctl_read.moc"
