#include "ctl_process.h"
#include "sim_process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include "held_port.h"
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

// A copy of co2ctl in a folder of its own, which is then its settings folder: comm.set and
// the COMn links co2sim makes there.
struct CtlCopy
{
    QTemporaryDir dir;
    QString program;
    CtlCopy()
        : program(dir.filePath(QStringLiteral("co2ctl")))
    {
        QFile::copy(CtlProcess::program(), program);
    }
    QString commSet() const { return dir.filePath(QStringLiteral("comm.set")); }
    CtlRun run(const QStringList &arguments) const { return CtlProcess::run(arguments, program); }
};

QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// This process as /proc names it (its program's name, cut to 15 characters).
QString ownName()
{
    QFile f(QStringLiteral("/proc/self/comm"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

// co2ctl run with stderr on a pseudo-terminal (as in a terminal window) and stdout on a pipe
// (as into a file): what each received.
struct TerminalRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray terminal;
};

TerminalRun runWithTerminalStderr(const QString &program, const QStringList &arguments)
{
    TerminalRun result;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        return result;
    const QByteArray slavePath = ::ptsname(master);
    const int slave = ::open(slavePath.constData(), O_RDWR | O_NOCTTY);
    QProcess process;
    process.setChildProcessModifier([slave] { ::dup2(slave, STDERR_FILENO); });
    // Read as it comes: a terminal holds only a few kilobytes unread.
    QSocketNotifier notifier(master, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n > 0)
            result.terminal.append(buffer, n);
    });
    process.start(program, arguments);
    ::close(slave);
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 60'000))
        qWarning("co2ctl did not finish");
    if (process.state() == QProcess::NotRunning && process.exitStatus() == QProcess::NormalExit)
        result.exitCode = process.exitCode();
    // What is still in the terminal.
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    char buffer[4096];
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
        result.terminal.append(buffer, n);
    notifier.setEnabled(false);
    ::close(master);
    result.out = process.readAllStandardOutput();
    return result;
}

} // namespace

// What co2ctl tells a new installer beyond its errors, end to end against co2sim: the next
// step after a failure, the port it fell back to, a scan that remembers what it found, goes
// no further than it must and shows how far it is, and who holds a port that is in use.
class tst_e2e_ctl_guidance : public QObject
{
    Q_OBJECT

private slots:
    // After the error (or the summary) of a command that got no good reply, one line says
    // what to try; nothing when something answered well, or when quiet.
    void nextStep_data()
    {
        QTest::addColumn<QStringList>("simOptions");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("hint"); // the last line of stderr; empty: no hint at all
        const QString scan = QStringLiteral("co2ctl scan --ports COM4 --stations 1-247");
        const QString doctor = QStringLiteral("co2ctl doctor -p COM4");
        QTest::newRow("a wrong station") << QStringList{"--station", "2"}
                                         << QStringList{"-p", "COM4", "-s", "3", "read"} << scan;
        QTest::newRow("a wrong rate") << QStringList{"--only-baud", "19200"}
                                      << QStringList{"-p", "COM4", "param", "get"} << scan;
        QTest::newRow("after the summary")
            << QStringList{"--station", "2"}
            << QStringList{"-p", "COM4", "-s", "3", "read", "--count", "2", "--interval", "0"}
            << scan;
        QTest::newRow("an echoing adapter")
            << QStringList{"--echo"} << QStringList{"-p", "COM4", "read"} << doctor;
        QTest::newRow("bad CRCs") << QStringList{"--corrupt-crc"}
                                  << QStringList{"-p", "COM4", "param", "get", "alarm"} << doctor;
        QTest::newRow("param set, nothing written")
            << QStringList{"--station", "2"}
            << QStringList{"-p", "COM4", "param", "set", "alarm", "800"} << scan;
        QTest::newRow("several modules, address")
            << QStringList{"--station", "2,5,9"} << QStringList{"-p", "COM4", "address"}
            << "several modules answer at once; --stations finds each: " + scan;
        QTest::newRow("one station answered")
            << QStringList{"--station", "2"} << QStringList{"-p", "COM4", "-s", "2,3", "read"}
            << QString();
        QTest::newRow("an exception is an answer")
            << QStringList{"--exception", "2"} << QStringList{"-p", "COM4", "read"} << QString();
        QTest::newRow("quiet") << QStringList{"--station", "2"}
                               << QStringList{"--quiet", "-p", "COM4", "-s", "3", "read"}
                               << QString();
    }
    void nextStep()
    {
        QFETCH(QStringList, simOptions);
        QFETCH(QStringList, arguments);
        QFETCH(QString, hint);
        CtlCopy ctl;
        SimProcess sim(ctl.dir.path(), QStringLiteral("COM4"), simOptions);
        QVERIFY(sim.start());
        const CtlRun run = ctl.run(QStringList{"--timeout", "50"} + arguments);
        QCOMPARE(run.exitCode, 1);
        const QStringList err = run.errLines();
        const QStringList hints = err.filter(QRegularExpression(QStringLiteral("^hint: ")));
        if (hint.isEmpty()) {
            QVERIFY2(hints.isEmpty(), run.err.constData());
            return;
        }
        QCOMPARE(hints.size(), 1);
        QVERIFY2(err.last().startsWith(QLatin1String("hint: ")) && err.last().endsWith(hint),
                 run.err.constData());
        // After the error, or the summary, that it explains.
        QVERIFY2(err.value(err.size() - 2).startsWith(QLatin1String("co2ctl: COM4"))
                     || err.value(err.size() - 2).startsWith(QLatin1String("summary: COM4")),
                 run.err.constData());
    }

    // Behind a Modbus TCP gateway the address request is answered only on a bus of one module:
    // doctor judges a bus of several by reading its stations, and address and read say what
    // the gateway's exceptions, or its silence, mean there.
    void behindAGateway_data()
    {
        QTest::addColumn<QStringList>("simOptions");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("moduleRow"); // doctor's module row holds it; empty: not doctor
        QTest::addColumn<QString>("hint");      // the last line of stderr ends so; empty: no hint
        const QStringList three{"--station", "1-3"};
        const QStringList quickGateway{"--gateway-timeout", "50"};
        const QString scan = QStringLiteral("co2ctl scan --ports PORT --stations 1-247");
        QTest::newRow("doctor, the gateway slower than co2ctl")
            << three << QStringList{"doctor"} << 0
            << "ok,\"stations 1-3 answer a read (stations 1-15 read), so the bus is reached; "
               "the address request got no reply within 100 ms"
            << QString();
        QTest::newRow("doctor, exception 11")
            << three + quickGateway << QStringList{"--timeout", "300", "doctor"} << 0
            << "ok,\"stations 1-3 answer a read (stations 1-15 read), so the bus is reached; "
               "the address request got exception 11 (gateway target device failed to "
               "respond): through a gateway it reaches every module of the bus at once"
            << QString();
        QTest::newRow("doctor, no path to unit 250")
            << three + QStringList{"--gateway-units", "1-10"} << QStringList{"doctor"} << 0
            << "the address request got exception 10 (gateway path unavailable): the gateway "
               "routes no unit 250"
            << QString();
        QTest::newRow("doctor, -s names none of them")
            << QStringList{"--station", "20,21"} + quickGateway
            << QStringList{"--timeout", "300", "-s", "1-3", "doctor"} << 1
            << "problem,\"no module answered the address request (exception 11 (gateway target "
               "device failed to respond)) nor a read of stations 1-3"
            << QString();
        QTest::newRow("address, a bus of three")
            << three + quickGateway << QStringList{"address"} << 1 << QString()
            << "the address request is answered only on a bus of one module (several answer at "
               "once, their answers collide, and the gateway hears none); --stations finds each: "
                   + scan;
        QTest::newRow("read, a station the gateway does not hear")
            << three + quickGateway << QStringList{"-s", "9", "read"} << 1 << QString()
            << "is as silent as a missing module; to find the stations behind it: " + scan;
        QTest::newRow("read, the gateway slower than co2ctl")
            << three << QStringList{"--timeout", "100", "-s", "9", "read"} << 1 << QString()
            << "(set its response time-out below --timeout) or a station that does not answer; "
               "to find the stations behind it: "
                   + scan;
    }
    void behindAGateway()
    {
        QFETCH(QStringList, simOptions);
        QFETCH(QStringList, arguments);
        QFETCH(QString, moduleRow);
        QFETCH(QString, hint);
        QTemporaryDir dir;
        SimProcess sim(dir.path(), QStringLiteral("ttyMODULE"), simOptions);
        sim.listen({QStringLiteral("tcp://127.0.0.1:0")});
        QVERIFY(sim.start());
        const QString port = sim.listenAddress();
        const CtlRun run = CtlProcess::run(QStringList{"-p", port} + arguments);
        QTEST(run.exitCode, "exitCode");
        if (!moduleRow.isEmpty()) {
            const QString row = run.outLines().last();
            QVERIFY2(row.startsWith(QLatin1String("module,")) && row.contains(moduleRow),
                     qPrintable(row));
        }
        const QStringList err = run.errLines();
        const QStringList hints = err.filter(QRegularExpression(QStringLiteral("^hint: ")));
        if (hint.isEmpty()) {
            QVERIFY2(hints.isEmpty(), run.err.constData());
            return;
        }
        QVERIFY2(err.last().endsWith(QString(hint).replace(QLatin1String("PORT"), port)),
                 run.err.constData());
    }

    // doctor's echo check through a serial server: its RS-485 side can echo as an adapter does,
    // and the request comes back through rtu+tcp:// and rfc2217:// alike. A gateway answers
    // each request itself: no echo comes back through it, and the check is skipped.
    void echoThroughTheNetwork_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<bool>("echo");
        QTest::addColumn<QString>("row");
        QTest::newRow("raw serial server, echoing")
            << "rtu+tcp" << true << "echo,problem,\"the serial server sent back the request";
        QTest::newRow("RFC 2217 serial server, echoing")
            << "rfc2217" << true << "echo,problem,\"the serial server sent back the request";
        QTest::newRow("raw serial server") << "rtu+tcp" << false
                                           << "echo,ok,nothing came back to a request no station "
                                              "answers (00 03 00 00 00 01 85 DB): the serial "
                                              "server does not echo";
        QTest::newRow("Modbus TCP gateway")
            << "tcp" << true << "echo,skipped,a Modbus TCP gateway answers each request itself";
    }
    void echoThroughTheNetwork()
    {
        QFETCH(QString, form);
        QFETCH(bool, echo);
        QFETCH(QString, row);
        QTemporaryDir dir;
        SimProcess sim(dir.path(), QStringLiteral("ttyMODULE"),
                       echo ? QStringList{"--echo"} : QStringList{});
        sim.listen({form + QStringLiteral("://127.0.0.1:0")});
        QVERIFY(sim.start());
        const CtlRun run = CtlProcess::run({"-p", sim.listenAddress(), "doctor"});
        QCOMPARE(run.exitCode, echo && form != QLatin1String("tcp") ? 1 : 0);
        QVERIFY2(run.outLines().filter(QRegularExpression(QStringLiteral("^echo,"))).size() == 1,
                 run.out.constData());
        QVERIFY2(run.out.contains(row.toUtf8()), run.out.constData());
    }

    // With no -p and no comm.set, the port fallen back to is said once, before anything else;
    // not when the port is given or saved, nor when quiet, nor for the commands that try
    // every port.
    void fallbackPortIsSaid_data()
    {
        QTest::addColumn<QByteArray>("commSet");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("note");
        const QString com1 = QStringLiteral("(no -p and no comm.set: COM1 at 9600)");
        QTest::newRow("read") << QByteArray() << QStringList{"read"} << com1;
        QTest::newRow("doctor") << QByteArray() << QStringList{"doctor"} << com1;
        QTest::newRow("the rate given") << QByteArray() << QStringList{"-b", "19200", "address"}
                                        << QStringLiteral("(no -p and no comm.set: COM1 at 19200)");
        QTest::newRow("a comm.set naming no port")
            << QByteArray("0,9600\r\n") << QStringList{"read"} << com1;
        QTest::newRow("comm.set") << QByteArray("4,9600\r\n") << QStringList{"read"} << QString();
        QTest::newRow("-p") << QByteArray() << QStringList{"-p", "COM4", "read"} << QString();
        QTest::newRow("quiet") << QByteArray() << QStringList{"--quiet", "read"} << QString();
        QTest::newRow("ports") << QByteArray() << QStringList{"ports"} << QString();
    }
    void fallbackPortIsSaid()
    {
        QFETCH(QByteArray, commSet);
        QFETCH(QStringList, arguments);
        QFETCH(QString, note);
        CtlCopy ctl;
        // COM4, for the rows that name it; COM1 is the machine's own.
        SimProcess sim(ctl.dir.path(), QStringLiteral("COM4"));
        if (commSet.startsWith("4,") || arguments.contains(QLatin1String("COM4")))
            QVERIFY(sim.start());
        if (!commSet.isEmpty())
            writeFile(ctl.commSet(), commSet);
        const CtlRun run = ctl.run(QStringList{"--timeout", "20"} + arguments);
        const QStringList notes = run.errLines().filter(QStringLiteral("no -p and no comm.set"));
        if (note.isEmpty()) {
            QVERIFY2(notes.isEmpty(), run.err.constData());
            return;
        }
        QCOMPARE(notes, QStringList{note});
        QCOMPARE(run.errLines().value(0), note);
    }

    // scan --save: the port and rate of the modules found go into comm.set, in the window's
    // form, and the commands that follow open there without -p.
    void scanSaves()
    {
        CtlCopy ctl;
        SimProcess sim(
            ctl.dir.path(), QStringLiteral("COM4"),
            {"--station", "2,5,9", "--only-baud", "19200", "--fixed", "410,2350,4512,300"});
        QVERIFY(sim.start());
        writeFile(ctl.commSet(), "7,4800\r\n");
        const CtlRun scan = ctl.run(
            {"--timeout", "20", "scan", "--ports", "COM4", "--stations", "1-10", "--save"});
        QCOMPARE(scan.exitCode, 0);
        QCOMPARE(scan.outLines().size(), 4);
        QCOMPARE(contentOf(ctl.commSet()), QByteArray("4,19200\r\n"));
        QVERIFY2(scan.err.contains("saved COM4 at 19200 in " + ctl.commSet().toUtf8()),
                 scan.err.constData());
        // No temporary file is left beside it.
        QCOMPARE(QDir(ctl.dir.path()).entryList({QStringLiteral("comm.set*")}),
                 QStringList{"comm.set"});

        const CtlRun read = ctl.run({"-s", "5", "read"});
        QCOMPARE(read.exitCode, 0);
        QVERIFY(read.outLines().value(1).contains(QLatin1String(",COM4,5,410,23.50,45.12,300,")));
    }

    // Nothing is written, and the reason said, when the scan found no one place.
    void scanSavesNothing_data()
    {
        QTest::addColumn<QStringList>("simOptions");
        QTest::addColumn<QStringList>("arguments"); // PATH: the link's path
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("why");
        QTest::newRow("nothing found")
            << QStringList{"--drop-every", "1"} << QStringList{"--ports", "COM4", "--bauds", "9600"}
            << 1 << "nothing written to COMMSET: no module was found";
        QTest::newRow("found at several rates")
            << QStringList{"--station", "3"}
            << QStringList{"--ports", "COM4", "--bauds", "9600,4800"} << 1
            << "nothing written to COMMSET: modules answered on COM4 at 2 rates (9600, 4800), and "
               "comm.set holds one: scan --bauds with the one to keep";
        QTest::newRow("found on several ports")
            << QStringList{"--station", "3"}
            << QStringList{"--ports", "COM4,COM6", "--bauds", "9600"} << 1
            << "modules answered on 2 ports (COM4, COM6), and comm.set holds one";
        QTest::newRow("found on a device path")
            << QStringList{"--station", "3"} << QStringList{"--ports", "PATH", "--bauds", "9600"}
            << 1 << "comm.set names a port by its COM number, and PATH has none: link it as one";
    }
    void scanSavesNothing()
    {
        QFETCH(QStringList, simOptions);
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, why);
        CtlCopy ctl;
        SimProcess sim(ctl.dir.path(), QStringLiteral("COM4"), simOptions);
        QVERIFY(sim.start());
        SimProcess second(ctl.dir.path(), QStringLiteral("COM6"), simOptions);
        QVERIFY(second.start());
        writeFile(ctl.commSet(), "7,4800\r\n");
        arguments.replaceInStrings(QStringLiteral("PATH"), sim.linkPath());
        const CtlRun run = ctl.run(QStringList{"scan", "--save"} + arguments);
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(contentOf(ctl.commSet()), QByteArray("7,4800\r\n"));
        why.replace(QStringLiteral("COMMSET"), ctl.commSet());
        why.replace(QStringLiteral("PATH"), sim.linkPath());
        const QStringList said = run.errLines().filter(QStringLiteral("scan --save: "));
        QCOMPARE(said.size(), 1);
        QVERIFY2(said[0].startsWith(QLatin1String("co2ctl: scan --save: nothing written to "))
                     && said[0].contains(why),
                 run.err.constData());
    }

    // A bus has one rate: once modules answered the reads at one, the other rates of that port
    // are not tried; --all-bauds tries them anyway.
    void scanStopsAtTheRateFound_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QList<int>>("bauds"); // of the rows
        QTest::newRow("the first rate answers") << QStringList{} << 1 + 3 << QList<int>{9600, 9600};
        QTest::newRow("--all-bauds")
            << QStringList{"--all-bauds"} << 4 * (1 + 3)
            << QList<int>{9600, 9600, 19200, 19200, 4800, 4800, 14400, 14400};
    }
    void scanStopsAtTheRateFound()
    {
        QFETCH(QStringList, options);
        QFETCH(int, requests);
        QFETCH(QList<int>, bauds);
        QTemporaryDir dir;
        // Unpaced, co2sim answers at every rate.
        SimProcess sim(dir.path(), QStringLiteral("ttyMODULE"), {"--station", "1,3"});
        QVERIFY(sim.start());
        const CtlRun run = CtlProcess::run(
            QStringList{"scan", "--ports", sim.linkPath(), "--stations", "1-3"} + options);
        QCOMPARE(run.exitCode, 0);
        QList<int> found;
        for (const QString &row : run.outLines().mid(1))
            found << row.section(u',', 2, 2).toInt();
        QCOMPARE(found, bauds);
        QCOMPARE(sim.loggedRequests().size(), requests);
    }

    // Progress goes to stderr when it is a terminal, rewritten in place, whatever stdout is;
    // the rows go to stdout as into a file (CSV). Not when quiet, nor when stderr is no
    // terminal.
    void scanShowsProgressOnATerminal()
    {
        QTemporaryDir dir;
        SimProcess sim(dir.path(), QStringLiteral("ttyMODULE"), {"--station", "2,4"});
        QVERIFY(sim.start());
        // Two rates, both tried: the second starts from what the first found.
        const QStringList scan{"--timeout", "20",         "scan",       "--ports", sim.linkPath(),
                               "--bauds",   "9600,19200", "--stations", "1-5",     "--all-bauds"};
        const TerminalRun run = runWithTerminalStderr(CtlProcess::program(), scan);
        QCOMPARE(run.exitCode, 0);
        const QString row = QStringLiteral("%1,%2,%3,%4,read\r\n")
                                .arg(sim.linkPath(), QFileInfo(sim.linkPath()).canonicalFilePath());
        QCOMPARE(run.out, ("port,device,baud,station,found_by\r\n" + row.arg(9600).arg(2)
                           + row.arg(9600).arg(4) + row.arg(19200).arg(2) + row.arg(19200).arg(4))
                              .toUtf8());
        const QString progress
            = QStringLiteral("\rscan: %1 at %2, station %3 of 5, %4 found\x1b[K");
        const QByteArray terminal = run.terminal;
        const auto shown = [&](const QString &line) { return terminal.contains(line.toUtf8()); };
        QVERIFY2(shown(progress.arg(sim.linkPath()).arg(9600).arg(1).arg(0)),
                 terminal.toHex(' ').constData());
        QVERIFY2(shown(progress.arg(sim.linkPath()).arg(9600).arg(5).arg(2)),
                 terminal.toHex(' ').constData());
        QVERIFY2(shown(QStringLiteral("\rscan: %1 at 19200, 2 found\x1b[K").arg(sim.linkPath())),
                 terminal.toHex(' ').constData());
        QVERIFY2(shown(progress.arg(sim.linkPath()).arg(19200).arg(1).arg(2)),
                 terminal.toHex(' ').constData());
        // Every station said lies within the plan.
        static const QRegularExpression station(QStringLiteral("station (\\d+) of 5"));
        for (auto it = station.globalMatch(QString::fromUtf8(terminal)); it.hasNext();) {
            const int n = it.next().captured(1).toInt();
            QVERIFY2(n >= 1 && n <= 5, qPrintable(QString::number(n)));
        }
        // The line is cleared at the end: nothing of it stays on the screen.
        QVERIFY(terminal.endsWith("\r\x1b[K"));
        QVERIFY(!terminal.contains('\n'));

        const TerminalRun quiet
            = runWithTerminalStderr(CtlProcess::program(), QStringList{"--quiet"} + scan);
        QCOMPARE(quiet.exitCode, 0);
        QCOMPARE(quiet.terminal, QByteArray());
        const CtlRun piped = CtlProcess::run(scan);
        QCOMPARE(piped.err, QByteArray());
    }

    // The offset is signed: a negative one reads as typed in value and old_value, beside its
    // 16-bit register.
    void negativeOffsetReadsNegative()
    {
        QTemporaryDir dir;
        SimProcess sim(dir.path(), QStringLiteral("ttyMODULE"));
        QVERIFY(sim.start());
        const QStringList set{"-p", sim.linkPath(), "param", "set", "offset", "--"};
        const auto fields
            = [](const CtlRun &run) { return run.outLines().value(1).section(u',', 3); };
        const CtlRun first = CtlProcess::run(set + QStringList{"-20"});
        QCOMPARE(first.exitCode, 0);
        QCOMPARE(fields(first), QStringLiteral("offset,-20,65516,0,,written"));
        const CtlRun second = CtlProcess::run(set + QStringList{"-3"});
        QCOMPARE(fields(second), QStringLiteral("offset,-3,65533,-20,,written"));
        const CtlRun get
            = CtlProcess::run({"-p", sim.linkPath(), "--format", "json", "param", "get", "offset"});
        QVERIFY2(get.out.contains("\"parameter\":\"offset\",\"value\":-3,\"register\":65533}"),
                 get.out.constData());
    }

    // A port another program holds: ports and doctor both say so, naming the holder as /proc
    // or its lock file tells, and co2ctl's own refusal to open it names the holder too.
    void holderIsNamed_data()
    {
        QTest::addColumn<bool>("withLock"); // a serial line (lock file) or a plain open
        QTest::newRow("a serial port program") << true;
        QTest::newRow("a plain open, no lock file") << false;
    }
    void holderIsNamed()
    {
        QFETCH(bool, withLock);
        CtlCopy ctl;
        SimProcess sim(ctl.dir.path(), QStringLiteral("COM4"));
        QVERIFY(sim.start());
        const QString terminal = QFileInfo(sim.linkPath()).canonicalFilePath();
        std::optional<HeldPort> port;
        QFile plain(terminal);
        if (withLock) {
            port.emplace(sim.linkPath());
            QVERIFY(port->isOpen());
        } else {
            QVERIFY(plain.open(QIODevice::ReadWrite));
        }
        const QString holder = QStringLiteral("%1 (process %2)")
                                   .arg(ownName())
                                   .arg(QCoreApplication::applicationPid());

        const CtlRun ports = ctl.run({"ports", "--format", "csv"});
        QCOMPARE(ports.exitCode, 0);
        QCOMPARE(ports.outLines().value(0),
                 QStringLiteral("port,device,by_id,description,vid_pid,serial,access,holder"));
        QCOMPARE(ports.outLines().filter(QRegularExpression("^COM4,")),
                 QStringList{QStringLiteral("COM4,%1,,,,,in use,%2").arg(terminal, holder)});

        const CtlRun doctor = ctl.run({"-p", "COM4", "--format", "csv", "doctor"});
        const QString check = doctor.outLines().filter(QRegularExpression("^holder,")).value(0);
        QVERIFY2(check.startsWith(QLatin1String("holder,problem,"))
                     && check.contains(QStringLiteral("%1 has %2 open: ").arg(holder, terminal)),
                 qPrintable(check));

        if (withLock) {
            const CtlRun read = ctl.run({"-p", "COM4", "read"});
            QCOMPARE(read.exitCode, 3);
            QCOMPARE(read.errLines().value(0),
                     QStringLiteral("co2ctl: COM4 (%1): cannot open: in use by %2")
                         .arg(sim.linkPath(), holder));
        }
    }
};

QTEST_GUILESS_MAIN(tst_e2e_ctl_guidance)
#include "tst_e2e_ctl_guidance.moc"
