// co2ctl_bench: co2ctl's figures beside a peer, as a table.
//
//   co2ctl_bench [--reads N] [--runs K]
//
// Read rate: co2ctl read --interval 0 --count N against co2sim paced at 19200 baud (fixed
// measurements), beside Debian's mbpoll reading the same four registers N times back to
// back (-1 -a 1,1,...: one process, no pause between reads) from the same co2sim, and
// beside the wire's limits. Each side is timed as a whole process, once for N reads and
// once for one; (N - 1) / (T(N) - T(1)) leaves out starting, opening and closing. The sides
// take turns, K runs each, and the median run is shown.
//
// Scan: co2ctl scan with its defaults, from a copy of co2ctl whose settings folder links
// COM1-COM16 to sixteen co2sims that answer nothing: every port present, four rates, no
// module. Also with --trace, which scans the ports one after another.
//
// Stations: co2ctl scan --stations 1-247 on one port at one rate, nothing answering, at the
// default time-out of 100 ms: the address request and 247 reads, each a time-out.
//
// Waiting: co2ctl read --count 0 on a co2sim that hangs up after its first reply (the adapter
// pulled out and not plugged in again): the CPU co2ctl takes while it waits for the device,
// over --wait-seconds, with a round a second and ten a second (a disconnected row each).
//
// Network: co2sim serving its module as a raw serial server (rtu+tcp://) paced at 19200: the
// read rate as above, beside the wire's limit; the CPU of read --interval 100 over Modbus TCP
// (tcp://); scan --stations 1-247 through one Modbus TCP gateway with two modules, time-out
// 100 ms (the gateway's own 80 ms, below it, as a gateway should be set).
//
// bench/ctl builds it and runs it; --only rates|scan|stations|network|waiting runs one part.

#include "ctl_process.h"
#include "process_figures.h"
#include "sample_stats.h"
#include "sim_process.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <memory>

namespace {

constexpr int kBaud = 19200;

void out(const QString &text)
{
    std::printf("%s\n", qPrintable(text));
    std::fflush(stdout);
}

QString loadAverage()
{
    QFile load(QStringLiteral("/proc/loadavg"));
    if (!load.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(load.readAll().split(' ').mid(0, 3).join(' '));
}

// Characters of 10 bits: the 8-byte request, the 3.5 characters of silence that end it for
// the module, the 13-byte reply; with the silence Modbus RTU also asks for between the reply
// and the next request, or without it (as a master that knows the reply's length may do).
double wireRate(double characters)
{
    return kBaud / (characters * 10);
}

// One timed run of a program to its end; its seconds, or a negative number on failure.
double timedSeconds(const QString &program, const QStringList &arguments, QByteArray *err)
{
    QProcess p;
    QElapsedTimer clock;
    clock.start();
    p.start(program, arguments);
    if (!p.waitForFinished(600'000) || p.exitStatus() != QProcess::NormalExit
        || p.exitCode() != 0) {
        out(QStringLiteral("%1 %2 failed: %3")
                .arg(program, arguments.mid(0, 6).join(u' '),
                     QString::fromLocal8Bit(p.readAllStandardError())));
        return -1;
    }
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    if (err)
        *err = p.readAllStandardError();
    return seconds;
}

struct Rates
{
    std::vector<double> ctl, mbpoll;
    QString ctlExchange; // co2ctl's summary of the last long run
};

std::optional<Rates> readRates(const QString &link, const QString &mbpoll, int reads, int runs)
{
    const QStringList ctlLine{"-p", link, "-b", QString::number(kBaud), "read", "--interval", "0"};
    const auto ctlArgs = [&](int n) {
        return ctlLine + QStringList{"--count", QString::number(n)};
    };
    const auto mbpollArgs = [&](int n) {
        QStringList stations;
        for (int i = 0; i < n; ++i)
            stations << QStringLiteral("1");
        return QStringList{"-m", "rtu", "-b", QString::number(kBaud), "-P", "none",
                           "-1", "-0",  "-a", stations.join(u','),    "-r", "0",
                           "-c", "4",   link};
    };
    Rates rates;
    for (int run = 0; run < runs; ++run) {
        QByteArray summary;
        const double ctlOne = timedSeconds(CtlProcess::program(), ctlArgs(1), nullptr);
        const double ctlMany = timedSeconds(CtlProcess::program(), ctlArgs(reads), &summary);
        if (ctlOne < 0 || ctlMany < 0)
            return std::nullopt;
        rates.ctl.push_back((reads - 1) / (ctlMany - ctlOne));
        rates.ctlExchange = QString::fromUtf8(summary).trimmed();
        if (mbpoll.isEmpty())
            continue;
        const double mbOne = timedSeconds(mbpoll, mbpollArgs(1), nullptr);
        const double mbMany = timedSeconds(mbpoll, mbpollArgs(reads), nullptr);
        if (mbOne < 0 || mbMany < 0)
            return std::nullopt;
        rates.mbpoll.push_back((reads - 1) / (mbMany - mbOne));
    }
    return rates;
}

// co2ctl scan from a copy whose settings folder has COM1-COM16, each a silent co2sim.
std::optional<std::pair<std::vector<double>, double>> scanSeconds(int runs)
{
    QTemporaryDir dir;
    const QString ctl = dir.filePath(QStringLiteral("co2ctl"));
    if (!QFile::copy(CtlProcess::program(), ctl))
        return std::nullopt;
    std::vector<std::unique_ptr<SimProcess>> sims;
    for (int n = 1; n <= 16; ++n) {
        sims.push_back(std::make_unique<SimProcess>(dir.path(), QStringLiteral("COM%1").arg(n),
                                                    QStringList{"--drop-every", "1"}));
        if (!sims.back()->start())
            return std::nullopt;
    }
    const auto scan = [&](const QStringList &arguments) {
        QProcess p;
        QElapsedTimer clock;
        clock.start();
        p.start(ctl, arguments);
        p.waitForFinished(600'000);
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        // Nothing to find: exit status 1, and every port tried at every rate.
        return p.exitCode() == 1 ? seconds : -1;
    };
    std::vector<double> sideBySide;
    for (int run = 0; run < runs; ++run)
        sideBySide.push_back(scan({QStringLiteral("scan")}));
    const double oneAfterAnother = scan({QStringLiteral("--trace"), QStringLiteral("scan")});
    int requests = 0;
    for (const auto &sim : sims)
        requests += int(sim->loggedRequests().size());
    if (requests != (runs + 1) * 16 * 4) {
        out(QStringLiteral("co2ctl_bench: the scans sent %1 address requests, not %2")
                .arg(requests)
                .arg((runs + 1) * 64));
        return std::nullopt;
    }
    return std::pair{sideBySide, oneAfterAnother};
}

// co2ctl scan of every station, 1-247, on one port at one rate, with nothing there to answer
// (a co2sim that drops every reply), at the default time-out of 100 ms: the seconds it took.
std::optional<double> stationScanSeconds()
{
    QTemporaryDir dir;
    SimProcess sim(dir.path(), QStringLiteral("ttyMODULE"), {"--drop-every", "1"});
    if (!sim.start())
        return std::nullopt;
    QProcess p;
    QElapsedTimer clock;
    clock.start();
    p.start(CtlProcess::program(),
            {"scan", "--ports", sim.linkPath(), "--bauds", "9600", "--stations", "1-247"});
    p.waitForFinished(600'000);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    // The address request and a read of each station, none answered.
    if (p.exitCode() != 1 || sim.loggedRequests().size() != 1 + 247) {
        out(QStringLiteral("co2ctl_bench: the station scan sent %1 requests, not 248")
                .arg(sim.loggedRequests().size()));
        return std::nullopt;
    }
    return seconds;
}

// The share of a core co2ctl read takes over seconds while its port is away.
std::optional<double> waitingCpuShare(int intervalMs, int seconds)
{
    QTemporaryDir dir;
    SimProcess sim(dir.path(), QStringLiteral("ttyMODULE"),
                   {"--fixed", "410,2350,4512,300", "--hangup-after", "1"});
    if (!sim.start())
        return std::nullopt;
    QProcess ctl;
    ctl.setReadChannel(QProcess::StandardError);
    ctl.start(CtlProcess::program(), {"-p", sim.linkPath(), "read", "--count", "0", "--interval",
                                      QString::number(intervalMs)});
    QByteArray err;
    while (!err.contains("to come back") && ctl.waitForReadyRead(20'000))
        err += ctl.readAllStandardError();
    if (!err.contains("to come back")) {
        out(QStringLiteral("co2ctl_bench: co2ctl did not say its port failed: %1")
                .arg(QString::fromUtf8(err)));
        return std::nullopt;
    }
    const double before = procfig::cpuSecondsOf(ctl.processId());
    QElapsedTimer wall;
    wall.start();
    QThread::msleep(ulong(seconds) * 1000);
    const double used = procfig::cpuSecondsOf(ctl.processId()) - before;
    const double elapsed = double(wall.nsecsElapsed()) / 1e9;
    ctl.kill();
    ctl.waitForFinished();
    return used / elapsed;
}

QString fixed(double v, int decimals = 1)
{
    return QString::number(v, 'f', decimals);
}

} // namespace

namespace {
bool printRates(int reads, int runs);
bool printNetwork(int reads, int runs);
bool printScan(int runs);
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("reads"), QStringLiteral("Reads per timed run (default 1000)."),
         QStringLiteral("N"), QStringLiteral("1000")},
        {QStringLiteral("runs"), QStringLiteral("Timed runs of each side (default 3)."),
         QStringLiteral("K"), QStringLiteral("3")},
        {QStringLiteral("wait-seconds"),
         QStringLiteral("How long co2ctl waits for a device that is away while its CPU is "
                        "measured (default 30)."),
         QStringLiteral("S"), QStringLiteral("30")},
        {QStringLiteral("only"),
         QStringLiteral("One part: rates, scan, stations, network or waiting."),
         QStringLiteral("PART")},
    });
    parser.process(app);
    const int reads = qMax(10, parser.value(QStringLiteral("reads")).toInt());
    const int runs = qMax(1, parser.value(QStringLiteral("runs")).toInt());
    const int waitSeconds = qMax(1, parser.value(QStringLiteral("wait-seconds")).toInt());
    const QString only = parser.value(QStringLiteral("only"));
    const auto part
        = [&](const char *name) { return only.isEmpty() || only == QLatin1String(name); };

    out(QStringLiteral("co2ctl_bench: %1 CPU(s); Qt %2; load average at start %3")
            .arg(QThread::idealThreadCount())
            .arg(QString::fromLatin1(qVersion()), loadAverage()));

    if (part("rates") && !printRates(reads, runs))
        return 1;
    if (part("scan") && !printScan(runs))
        return 1;
    if (part("stations")) {
        const auto seconds = stationScanSeconds();
        if (!seconds)
            return 1;
        out(QString());
        out(QStringLiteral("co2ctl scan --stations 1-247, one port at 9600, no module, time-out "
                           "100 ms:"));
        out(QStringLiteral("| scan | seconds | ms a station |"));
        out(QStringLiteral("|---|---:|---:|"));
        out(QStringLiteral("| 1 address request + 247 reads | %1 | %2 |")
                .arg(fixed(*seconds, 2), fixed(*seconds * 1000 / 248, 1)));
    }
    if (part("network") && !printNetwork(reads, runs))
        return 1;
    if (part("waiting")) {
        out(QString());
        out(QStringLiteral("co2ctl read --count 0 while its port is away (co2sim hung up), %1 s:")
                .arg(waitSeconds));
        out(QStringLiteral("| rounds | CPU, % of a core |"));
        out(QStringLiteral("|---|---:|"));
        for (const int intervalMs : {1000, 100}) {
            const auto share = waitingCpuShare(intervalMs, waitSeconds);
            if (!share)
                return 1;
            out(QStringLiteral("| --interval %1 (a disconnected row each) | %2 |")
                    .arg(intervalMs)
                    .arg(fixed(*share * 100, 2)));
        }
    }
    out(QStringLiteral("load average at the end %1").arg(loadAverage()));
    return 0;
}

namespace {

bool printRates(int reads, int runs)
{
    const QString mbpoll = QStandardPaths::findExecutable(QStringLiteral("mbpoll"));
    if (mbpoll.isEmpty())
        out(QStringLiteral("mbpoll is not installed (Debian package mbpoll): co2ctl alone"));

    QTemporaryDir dir;
    SimProcess sim(dir.path(), QStringLiteral("ttyMODULE"),
                   {"--fixed", "410,2350,4512,300", "--baud", QString::number(kBaud)});
    if (!sim.start()) {
        out(QStringLiteral("co2ctl_bench: co2sim did not come up"));
        return false;
    }
    const auto rates = readRates(sim.linkPath(), mbpoll, reads, runs);
    sim.stop();
    if (!rates)
        return false;

    out(QString());
    out(QStringLiteral("Reads of the measurement (4 registers) at %1 baud, %2 a run, median of %3 "
                       "runs:")
            .arg(kBaud)
            .arg(reads)
            .arg(runs));
    out(QStringLiteral("| reader | readings/s | ms a reading |"));
    out(QStringLiteral("|---|---:|---:|"));
    const auto row = [](const QString &name, double rate) {
        out(QStringLiteral("| %1 | %2 | %3 |").arg(name, fixed(rate), fixed(1000 / rate, 2)));
    };
    row(QStringLiteral("co2ctl read --interval 0"), median(rates->ctl));
    if (!rates->mbpoll.empty())
        row(QStringLiteral("mbpoll -1 -a 1,1,... (libmodbus)"), median(rates->mbpoll));
    row(QStringLiteral("wire limit, 8 + 3.5 + 13 characters"), wireRate(8 + 3.5 + 13));
    row(QStringLiteral("wire limit with the 3.5 after the reply"), wireRate(8 + 3.5 + 13 + 3.5));
    out(QStringLiteral("co2ctl's own summary of its last run: %1").arg(rates->ctlExchange));
    return true;
}

// The CPU seconds a child used, from the wait that reaped it.
double childrenCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bool printNetwork(int reads, int runs)
{
    QTemporaryDir dir;
    SimProcess sim(dir.path(), QStringLiteral("ttyMODULE"),
                   {"--fixed", "410,2350,4512,300", "--baud", QString::number(kBaud), "--station",
                    "1,2", "--gateway-timeout", "80"});
    sim.listen({"rtu+tcp://127.0.0.1:0", "tcp://127.0.0.1:0"});
    if (!sim.start()) {
        out(QStringLiteral("co2ctl_bench: co2sim did not come up"));
        return false;
    }
    const QString raw = sim.listenAddress(0);
    const QString gateway = sim.listenAddress(1);
    const auto rates = readRates(raw, QString(), reads, runs);
    if (!rates)
        return false;
    out(QString());
    out(QStringLiteral("Over the network (co2sim on loopback, paced at %1 baud):").arg(kBaud));
    out(QStringLiteral("| figure | value |"));
    out(QStringLiteral("|---|---:|"));
    const double limit = wireRate(8 + 3.5 + 13);
    out(QStringLiteral("| read --interval 0 over rtu+tcp://, readings/s (median of %1) | %2 |")
            .arg(runs)
            .arg(fixed(median(rates->ctl))));
    out(QStringLiteral("| the wire's limit, 8 + 3.5 + 13 characters, readings/s | %1 |")
            .arg(fixed(limit)));
    out(QStringLiteral("| co2ctl's rate against the limit | %1 % |")
            .arg(fixed(100 * median(rates->ctl) / limit, 1)));

    // The rounds' own share: a run of 50 rounds less a run of one, so that starting Qt and
    // connecting are left out.
    const auto cpuRun = [&](int count, double *wall) {
        const double before = childrenCpuSeconds();
        *wall = timedSeconds(
            CtlProcess::program(),
            {"-p", gateway, "read", "--interval", "100", "--count", QString::number(count)},
            nullptr);
        return childrenCpuSeconds() - before;
    };
    double wallOne = 0, wallMany = 0;
    const double cpuOne = cpuRun(1, &wallOne);
    const double cpuMany = cpuRun(50, &wallMany);
    if (wallOne < 0 || wallMany < 0)
        return false;
    out(QStringLiteral("| read --interval 100 over tcp://, CPU of the rounds, % of a core | %1 |")
            .arg(fixed(100 * (cpuMany - cpuOne) / (wallMany - wallOne), 2)));
    out(QStringLiteral("| the same, the whole process of 50 rounds, % of a core | %1 |")
            .arg(fixed(100 * cpuMany / wallMany, 2)));

    const double scan = timedSeconds(
        CtlProcess::program(),
        {"--ports", gateway, "--stations", "1-247", "--timeout", "100", "--retries", "0", "scan"},
        nullptr);
    if (scan < 0)
        return false;
    out(QStringLiteral("| scan --stations 1-247 through one gateway, two modules, s | %1 |")
            .arg(fixed(scan, 1)));
    out(QStringLiteral("co2ctl's own summary of its last rtu+tcp:// run: %1")
            .arg(rates->ctlExchange));
    sim.stop();
    return true;
}

bool printScan(int runs)
{
    const auto scans = scanSeconds(runs);
    if (!scans)
        return false;
    out(QString());
    out(QStringLiteral("co2ctl scan, COM1-COM16 present, 4 rates, no module, time-out 100 ms:"));
    out(QStringLiteral("| scan | seconds |"));
    out(QStringLiteral("|---|---:|"));
    out(QStringLiteral("| ports side by side (the default), median of %1 | %2 |")
            .arg(runs)
            .arg(fixed(median(scans->first), 2)));
    out(QStringLiteral("| ports side by side, slowest of %1 | %2 |")
            .arg(runs)
            .arg(fixed(*std::max_element(scans->first.begin(), scans->first.end()), 2)));
    out(QStringLiteral("| one port after another (--trace) | %1 |").arg(fixed(scans->second, 2)));
    return true;
}

} // namespace
