#include "ctl_process.h"
#include "process_figures.h"
#include "sim_process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include "held_port.h"
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

const QStringList kFixed{"--fixed", "410,2350,4512,300"};
const QString kValues = QStringLiteral("410,23.50,45.12,300,");

// This process as /proc names it (its program's name, cut to 15 characters).
QString ownName()
{
    QFile f(QStringLiteral("/proc/self/comm"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

// A reading row's fields after the time and the port.
QString afterPort(const QString &row)
{
    return row.section(u',', 2);
}

// The summary's counts for a station: requests, good, disconnected, missed.
struct Summary
{
    int requests = -1, good = -1, disconnected = 0, missed = 0;
};
Summary summaryOf(const QString &err)
{
    static const QRegularExpression line(
        QStringLiteral("summary: .*: (\\d+) requests?, (\\d+) good(, (\\d+) disconnected)?"
                       "(, (\\d+) rounds? missed while the port was away)?"));
    const auto m = line.match(err);
    Summary s;
    if (!m.hasMatch())
        return s;
    s.requests = m.captured(1).toInt();
    s.good = m.captured(2).toInt();
    s.disconnected = m.captured(4).toInt();
    s.missed = m.captured(6).toInt();
    return s;
}

// A copy of co2ctl in a folder of its own, which is then its settings folder (COMn links).
struct CtlCopy
{
    QTemporaryDir dir;
    QString program;
    CtlCopy()
        : program(dir.filePath(QStringLiteral("co2ctl")))
    {
        QFile::copy(CtlProcess::program(), program);
    }
};

} // namespace

// co2ctl in the field, end to end against co2sim: a read that outlives an unplug, the list
// of ports, and doctor on a line that echoes, that answers, and that is not there.
class tst_e2e_ctl_field : public QObject
{
    Q_OBJECT

private slots:
    // co2sim hangs up during an endless read (the adapter pulled out), and another co2sim
    // comes up on the same link (plugged in again): rows before, a disconnected row for each
    // round missed, rows after; one line for the failure and one for the return; the summary
    // counts the missed rounds; exit status 1. The CPU co2ctl takes while it waits is printed.
    void readOutlivesAnUnplug()
    {
        QTemporaryDir dir;
        SimProcess first(dir.path(), QStringLiteral("ttyMODULE"),
                         kFixed + QStringList{"--hangup-after", "5"});
        QVERIFY(first.start());
        const QString link = first.linkPath();
        QProcess ctl;
        ctl.start(CtlProcess::program(), {"-p", link, "read", "--count", "0", "--interval", "100"});
        QVERIFY(ctl.waitForStarted());
        QByteArray out, err;
        const auto gather = [&] {
            out += ctl.readAllStandardOutput();
            err += ctl.readAllStandardError();
        };
        QVERIFY(first.process().waitForFinished(20'000)); // hung up after its 5th reply
        QVERIFY(QTest::qWaitFor(
            [&] {
                gather();
                return err.contains("to come back");
            },
            20'000));

        // Away for two seconds (twenty rounds), as long as the test lets it be.
        const double cpuBefore = procfig::cpuSecondsOf(ctl.processId());
        QElapsedTimer wall;
        wall.start();
        QTest::qWait(2000);
        const double cpuShare = (procfig::cpuSecondsOf(ctl.processId()) - cpuBefore)
                                / (double(wall.elapsed()) / 1000);
        qInfo("co2ctl while waiting for the device (read --interval 100, a row a round): %.2f %% "
              "of a core",
              cpuShare * 100);
        QVERIFY2(cpuShare < 0.25, qPrintable(QString::number(cpuShare)));

        SimProcess again(dir.path(), QStringLiteral("ttyMODULE"), kFixed);
        QVERIFY(again.start());
        QVERIFY(QTest::qWaitFor(
            [&] {
                gather();
                return out.endsWith(kValues.toUtf8() + "\r\n")
                       && again.loggedRequests().size() >= 3;
            },
            20'000));
        ::kill(pid_t(ctl.processId()), SIGINT);
        QVERIFY(ctl.waitForFinished(20'000));
        gather();
        QCOMPARE(ctl.exitStatus(), QProcess::NormalExit);
        QCOMPARE(ctl.exitCode(), 1);

        // good x5, disconnected xN, good xM: the gap in the data, and nothing else.
        QStringList rows = QString::fromUtf8(out).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        rows.removeFirst();
        QStringList kinds;
        for (const QString &row : std::as_const(rows)) {
            const QString fields = afterPort(row);
            const QString kind = fields == QStringLiteral("1,") + kValues ? QStringLiteral("good")
                                 : fields == QLatin1String("1,,,,,disconnected")
                                     ? QStringLiteral("disconnected")
                                     : fields;
            if (kinds.isEmpty() || kinds.last().section(u' ', 0, 0) != kind)
                kinds << kind + QStringLiteral(" 1");
            else
                kinds.last()
                    = kind + u' ' + QString::number(kinds.last().section(u' ', 1).toInt() + 1);
        }
        QCOMPARE(kinds.size(), 3);
        QCOMPARE(kinds[0], QStringLiteral("good 5"));
        QVERIFY2(kinds[1].startsWith(QLatin1String("disconnected ")), qPrintable(kinds.join(u';')));
        QVERIFY2(kinds[2].startsWith(QLatin1String("good ")), qPrintable(kinds.join(u';')));
        const int missedRows = kinds[1].section(u' ', 1).toInt();
        // Twenty rounds at least went by while it was away.
        QVERIFY2(missedRows >= 15, qPrintable(kinds[1]));

        const QStringList errLines = QString::fromUtf8(err).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(errLines.filter(QStringLiteral("the port failed")).size(), 1);
        QVERIFY2(errLines.filter(QStringLiteral("the port failed"))[0].startsWith(
                     QStringLiteral("co2ctl: %1 at 9600: the port failed (").arg(link)),
                 err.constData());
        QVERIFY(errLines.filter(QStringLiteral("the port failed"))[0].endsWith(
            QStringLiteral("); waiting for %1 to come back").arg(link)));
        const QStringList back = errLines.filter(QStringLiteral("the port is back after"));
        QCOMPARE(back.size(), 1);
        QVERIFY2(back[0].startsWith(
                     QStringLiteral("co2ctl: %1 at 9600: the port is back after ").arg(link)),
                 qPrintable(back[0]));
        const Summary s = summaryOf(QString::fromUtf8(err));
        QCOMPARE(s.good, int(rows.size()) - missedRows);
        QCOMPARE(s.disconnected + s.missed, missedRows);
        QCOMPARE(s.requests, s.good + s.disconnected);
    }

    // A read of a few rounds whose device does not come back: the rounds left are missed,
    // it ends when they are done, exit status 1.
    void countEndsWhileAway()
    {
        QTemporaryDir dir;
        SimProcess sim(dir.path(), QStringLiteral("ttyMODULE"),
                       kFixed + QStringList{"--hangup-after", "2"});
        QVERIFY(sim.start());
        const CtlRun run
            = CtlProcess::run({"-p", sim.linkPath(), "read", "--count", "6", "--interval", "100"});
        QCOMPARE(run.exitCode, 1);
        QStringList rows = run.outLines().mid(1);
        for (QString &row : rows)
            row = afterPort(row);
        QCOMPARE(rows,
                 (QStringList{"1," + kValues, "1," + kValues, "1,,,,,disconnected",
                              "1,,,,,disconnected", "1,,,,,disconnected", "1,,,,,disconnected"}));
        QCOMPARE(run.errLines().filter(QStringLiteral("the port failed")).size(), 1);
        QCOMPARE(run.errLines().filter(QStringLiteral("is back after")).size(), 0);
        const Summary s = summaryOf(QString::fromUtf8(run.err));
        QCOMPARE(s.good, 2);
        QCOMPARE(s.disconnected + s.missed, 4);
    }

    // --quiet: the rows, and on stderr the errors alone; no summary.
    void quiet()
    {
        QTemporaryDir dir;
        SimProcess sim(dir.path(), QStringLiteral("ttyMODULE"),
                       kFixed + QStringList{"--station", "2"});
        QVERIFY(sim.start());
        const CtlRun run = CtlProcess::run({"-p", sim.linkPath(), "-s", "1,2", "--timeout", "50",
                                            "--quiet", "read", "--count", "2", "--interval", "0"});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.outLines().size(), 5);
        QCOMPARE(
            run.errLines(),
            QStringList(2, QStringLiteral("co2ctl: %1 at 9600, station 1: no reply within 50 ms")
                               .arg(sim.linkPath())));
    }

    // ports: a COMn link to co2sim, free and then held by another program; a COMn link to
    // nothing; a COMn file with a network address (listed, not connected to) and one with
    // none; in each format.
    void ports()
    {
        CtlCopy ctl;
        SimProcess sim(ctl.dir.path(), QStringLiteral("COM4"), kFixed);
        QVERIFY(sim.start());
        QVERIFY(QFile::link(ctl.dir.filePath(QStringLiteral("gone")),
                            ctl.dir.filePath(QStringLiteral("COM7"))));
        const QString terminal = QFileInfo(sim.linkPath()).canonicalFilePath();
        // A server that would see a connection: ports must not make one.
        QTcpServer box;
        QVERIFY(box.listen(QHostAddress::LocalHost));
        const QString address = QStringLiteral("rtu+tcp://127.0.0.1:%1").arg(box.serverPort());
        const auto writeFile = [&](const char *name, const QString &text) {
            QFile file(ctl.dir.filePath(QLatin1String(name)));
            return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) == text.size();
        };
        QVERIFY(writeFile("COM8", address + u'\n'));
        QVERIFY(writeFile("COM9", QStringLiteral("192.0.2.7:4001")));

        const auto rowOf = [&](const CtlRun &run, const QString &port) {
            return run.outLines()
                .filter(QRegularExpression(QStringLiteral("^\"?") + port + u','))
                .value(0);
        };
        const CtlRun free = CtlProcess::run({"ports", "--format", "csv"}, ctl.program);
        QCOMPARE(free.exitCode, 0);
        QCOMPARE(free.outLines().value(0),
                 QStringLiteral("port,device,by_id,description,vid_pid,serial,access,holder"));
        QCOMPARE(rowOf(free, "COM4"), QStringLiteral("COM4,%1,,,,,ok,").arg(terminal));
        QCOMPARE(
            rowOf(free, "COM7"),
            QStringLiteral("COM7,%1,,,,,missing,").arg(ctl.dir.filePath(QStringLiteral("gone"))));
        QCOMPARE(
            rowOf(free, "COM8"),
            QStringLiteral("COM8,%1,,a serial server in raw mode,,,not checked,").arg(address));
        const QString com9 = rowOf(free, "COM9");
        QVERIFY2(com9.startsWith(QStringLiteral("COM9,%1,,\"'192.0.2.7:4001' is no network address")
                                     .arg(ctl.dir.filePath(QStringLiteral("COM9"))))
                     && com9.endsWith(QLatin1String(",,,missing,")),
                 qPrintable(com9));
        // A command on it says why, rather than only that nothing stands for it.
        const CtlRun unmapped = CtlProcess::run({"-p", "COM9", "read"}, ctl.program);
        QCOMPARE(unmapped.exitCode, 3);
        QVERIFY2(unmapped.err.contains(QStringLiteral("co2ctl: COM9: no device stands for it: its "
                                                      "file %1: '192.0.2.7:4001' is no network "
                                                      "address")
                                           .arg(ctl.dir.filePath(QStringLiteral("COM9")))
                                           .toUtf8()),
                 unmapped.err.constData());

        HeldPort holder(sim.linkPath());
        QVERIFY(holder.isOpen());
        const CtlRun held = CtlProcess::run({"ports", "--format", "json"}, ctl.program);
        QCOMPARE(held.exitCode, 0);
        const QStringList com4 = held.outLines().filter(QStringLiteral("\"port\":\"COM4\""));
        QCOMPARE(com4.size(), 1);
        QCOMPARE(com4[0], QStringLiteral("{\"port\":\"COM4\",\"device\":\"%1\",\"by_id\":null,"
                                         "\"description\":null,\"vid_pid\":null,\"serial\":null,"
                                         "\"access\":\"in use\",\"holder\":\"%2 (process %3)\"}")
                              .arg(terminal, ownName())
                              .arg(QCoreApplication::applicationPid()));
        holder.close();

        const CtlRun table = CtlProcess::run({"ports", "--format", "table"}, ctl.program);
        QCOMPARE(table.exitCode, 0);
        QVERIFY2(table.outLines().value(0).startsWith(QLatin1String("port  device")),
                 table.out.constData());
        QVERIFY(table.outLines().value(0).contains(QLatin1String("by id")));
        QVERIFY(table.outLines().value(0).contains(QLatin1String("access")));
        QVERIFY(table.outLines().value(0).endsWith(QLatin1String("holder")));
        const QString row = table.outLines().filter(QRegularExpression("^COM4 ")).value(0);
        QVERIFY2(row.startsWith(QStringLiteral("COM4  %1").arg(terminal))
                     && row.trimmed().endsWith(u"ok"),
                 qPrintable(row));
        // Nothing was opened to tell: co2sim got no request, no lock file is left, and the
        // network box was not connected to.
        QCOMPARE(sim.loggedRequests(), QStringList{});
        QVERIFY(!box.hasPendingConnections());
    }

    // doctor on a line: one that echoes (a problem), a module at the port's rate (all well),
    // a module at another rate (a warning), no device at all (a problem; the checks on the
    // wire skipped).
    void doctor_data()
    {
        QTest::addColumn<QStringList>("simOptions");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("results"); // check:result, for the checks named
        QTest::addColumn<QString>("says");
        QTest::newRow("an echoing adapter")
            << QStringList{"--echo"} << QStringList{} << 1
            << QStringList{"device:ok", "permission:ok", "holder:ok", "latency:ok", "echo:problem"}
            << "the adapter sent back the request it wrote (00 03 00 00 00 01 85 DB "
               "came back)";
        QTest::newRow("a module") << QStringList{"--station", "7"} << QStringList{} << 0
                                  << QStringList{"device:ok",  "permission:ok", "holder:ok",
                                                 "latency:ok", "echo:ok",       "module:ok"}
                                  << "station 7 answers the address request at 9600 baud";
        QTest::newRow("a module at another rate")
            << QStringList{"--only-baud", "4800"} << QStringList{"-b", "9600"} << 0
            << QStringList{"echo:ok", "module:warning"}
            << "station 1 answers the address request at 4800 baud, not at 9600: "
               "use -b 4800";
        QTest::newRow("no device")
            << QStringList{} << QStringList{"missing"} << 1
            << QStringList{"device:problem",  "permission:skipped", "holder:skipped",
                           "latency:skipped", "echo:skipped",       "module:skipped"}
            << "is not there: plug the adapter in";
    }
    void doctor()
    {
        QFETCH(QStringList, simOptions);
        QFETCH(QStringList, options);
        QFETCH(int, exitCode);
        QFETCH(QStringList, results);
        QFETCH(QString, says);
        QTemporaryDir dir;
        SimProcess sim(dir.path(), QStringLiteral("ttyMODULE"), simOptions);
        QVERIFY(sim.start());
        QString port = sim.linkPath();
        if (options.value(0) == QLatin1String("missing")) {
            port = dir.filePath(QStringLiteral("ttyNONE"));
            options.clear();
        }
        const CtlRun run = CtlProcess::run(QStringList{"-p", port, "--format", "csv"} + options
                                           + QStringList{"doctor"});
        QCOMPARE(run.exitCode, exitCode);
        const QStringList lines = run.outLines();
        QCOMPARE(lines.value(0), QStringLiteral("check,result,detail"));
        QStringList checks;
        for (const QString &l : lines.mid(1))
            checks << l.section(u',', 0, 0);
        QCOMPARE(checks, (QStringList{"device", "permission", "holder", "brltty", "latency", "echo",
                                      "module"}));
        for (const QString &expected : results) {
            const QString check = expected.section(u':', 0, 0);
            const QString line = lines.filter(QRegularExpression(u'^' + check + u',')).value(0);
            QVERIFY2(line.startsWith(check + u',' + expected.section(u':', 1) + u','),
                     qPrintable(line));
        }
        QVERIFY2(run.out.contains(says.toUtf8()), run.out.constData());
    }
};

QTEST_GUILESS_MAIN(tst_e2e_ctl_field)
#include "tst_e2e_ctl_field.moc"
