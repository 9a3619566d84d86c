// co2bench: the tool's performance figures beside a peer, in one run, as a table.
//
//   co2bench [--exchanges N] [--poll-seconds S] [--starts K]
//
// For 19200 and 9600 baud, co2sim paced at that rate (and with fixed measurements) serves
// both the tool's window, in this process over its own serial line, and libmodbus's RTU back end
// on the same link, in alternating blocks so that a change of load on the machine falls on
// both alike. Then the CPU share of one core while the window polls at 50 ms, with and
// without the trend window open (span 10 min) and the recording on, and once the module is
// unplugged; the time to draw the trend over 1.7 million samples (see trend_timing.h); and
// co2tool's cold start and resident memory (see start_timing.h).
// bench/run builds it and runs it under Xvfb when there is no display.

#include "exchange_timing.h"
#include "run_event_loop.h"
#include "sample_stats.h"
#include "sim_process.h"
#include "start_timing.h"
#include "trend/trend_controller.h"
#include "trend/trend_plots.h"
#include "trend/trend_window.h"
#include "trend_timing.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSysInfo>
#include <QThread>

#include <cstdio>

namespace {

constexpr int kBlock = 100; // exchanges of one side before the other takes the line

void out(const QString &text)
{
    std::printf("%s\n", qPrintable(text));
    std::fflush(stdout);
}

QString cpuModel()
{
    QFile info(QStringLiteral("/proc/cpuinfo"));
    if (info.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : info.readAll().split('\n')) {
            if (line.startsWith("model name"))
                return QString::fromLatin1(line.mid(line.indexOf(':') + 1).trimmed());
        }
    }
    return QSysInfo::currentCpuArchitecture();
}

QString loadAverage()
{
    QFile load(QStringLiteral("/proc/loadavg"));
    if (!load.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(load.readAll().split(' ').mid(0, 3).join(' '));
}

// 8-byte request, 3.5 characters of silence (the module's end of frame), 13-byte reply, at
// 10 bits a character. A master that knows the reply's length needs no silence after it.
double wireLimitMs(int baud)
{
    return (8 + 3.5 + 13) * 10 * 1000.0 / baud;
}

struct ExchangeRow
{
    int baud = 0;
    std::vector<double> toolShown, toolDecoded, libmodbus;
    int toolLost = 0, libmodbusFailed = 0;
};

struct LoadFigures
{
    double pollingShare = -1, trendShare = -1, idleShare = -1;
    int pollingSent = 0, pollingEvents = 0;
    qint64 linesRecorded = 0;
    qsizetype trendPoints = 0;
};

using Rig = BasicWindowRig<SystemLines>;

QStringList simOptions(int baud)
{
    return {QStringLiteral("--fixed"), QStringLiteral("410,2500,6000,100"),
            QStringLiteral("--baud"), QString::number(baud)};
}

bool openShown(Rig &rig)
{
    rig.open();
    rig.window->show();
    return QTest::qWaitForWindowExposed(rig.window.get()) && rig.window->control().portOpen();
}

// Exchanges of the window and of libmodbus, block by block, on the line of rig and sim.
std::optional<ExchangeRow> timeExchanges(Rig &rig, SimProcess &sim, int baud, int exchanges)
{
    ExchangeRow row;
    row.baud = baud;
    ToolExchange tool(rig);
    LibmodbusExchange peer(sim.linkPath(), baud);
    auto *combo = rig.w<QComboBox>("Combo1");

    // Warm-up, not counted: first paints, first reads, caches.
    for (int i = 0; i < 20; ++i)
        tool.once();
    for (int done = 0; done < exchanges; done += kBlock) {
        for (int i = 0; i < kBlock; ++i) {
            if (const auto t = tool.once()) {
                row.toolShown.push_back(t->shownMs);
                row.toolDecoded.push_back(t->decodedMs);
            } else {
                ++row.toolLost;
            }
        }
        rig.window->control().setPortOpen(false);
        if (!peer.connect()) {
            out(QStringLiteral("libmodbus could not open %1: %2")
                    .arg(sim.linkPath(), peer.lastError()));
            return std::nullopt;
        }
        for (int i = 0; i < kBlock + (done == 0 ? 20 : 0); ++i) {
            const auto t = peer.once();
            if (i < 20 && done == 0)
                continue;
            if (t)
                row.libmodbus.push_back(*t);
            else
                ++row.libmodbusFailed;
        }
        peer.close();
        emit combo->activated(3); // the operator chooses COM4 again
        if (!rig.window->control().portOpen()) {
            out(QStringLiteral("the window could not reopen COM4"));
            return std::nullopt;
        }
    }
    return row;
}

// Polling at 50 ms: plain, and with the trend window open at 10 minutes and the recording
// on, in turns of half the time each, twice, so that a change of load on the machine falls
// on both alike. Then the module unplugged, polling left on.
LoadFigures timeLoad(Rig &rig, SimProcess &sim, int seconds)
{
    LoadFigures f;
    app::TrendController &trend = rig.window->trend();
    const QString recording = rig.dir.filePath(QStringLiteral("bench.csv"));
    trend.setSavePathChooser(
        [recording](const QString &, const QString &, const QString &) { return recording; });
    rig.setText("txtTimerSet", QStringLiteral("50"));
    rig.click("cmdOneM");
    runEventLoopFor(1000); // warm-up
    const int sentBefore = rig.text("lblCounter").toInt();
    const int eventsBefore = rig.text("lblErrCounter").toInt();
    const int turnMs = seconds * 1000 / 2;
    double plain = 0, withTrend = 0;
    for (int turn = 0; turn < 2; ++turn) {
        plain += cpuShareWhileRunningFor(turnMs) / 2;

        trend.showTrendWindow();
        trend.trendWindow()->setSpan(record::Span::TenMinutes);
        (void) QTest::qWaitForWindowExposed(trend.trendWindow());
        trend.startRecording();
        withTrend += cpuShareWhileRunningFor(turnMs) / 2;
        f.linesRecorded += trend.recorder().linesWritten();
        f.trendPoints = trend.trendWindow()->plots().pointsShown(module::Quantity::Co2);
        trend.stopRecording();
        trend.trendWindow()->close();
    }
    f.pollingShare = plain;
    f.trendShare = withTrend;
    f.pollingSent = rig.text("lblCounter").toInt() - sentBefore;
    f.pollingEvents = rig.text("lblErrCounter").toInt() - eventsBefore;

    sim.stop(); // the adapter is pulled; polling goes on as the operator left it
    runEventLoopFor(1000);
    f.idleShare = cpuShareWhileRunningFor(seconds * 1000);
    rig.click("cmdStopOnce");
    return f;
}

QString ms(double v)
{
    return QString::number(v, 'f', 2);
}

void printTrendDrawing(const TrendDrawFigures &few, const TrendDrawFigures &day)
{
    out(QStringLiteral("Trend drawn over all of the history, 20 drawings each, milliseconds:"));
    out(QString());
    out(QStringLiteral("| samples   | draw median | draw p90 | draw CPU median | of it: update "
                       "| of it: paint | whole window | decimation | statistics "
                       "| history resident | history reserved |"));
    out(QStringLiteral("|----------:|------------:|---------:|----------------:|-------------:"
                       "|-------------:|-------------:|-----------:|-----------:"
                       "|-----------------:|-----------------:|"));
    for (const TrendDrawFigures *t : {&few, &day}) {
        out(QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 | %9 | %10 | %11 |")
                .arg(t->samples, 9)
                .arg(ms(median(t->drawMs)), 11)
                .arg(ms(quantile(t->drawMs, 0.9)), 8)
                .arg(ms(median(t->drawCpuMs)), 15)
                .arg(ms(median(t->dataCpuMs)), 12)
                .arg(ms(median(t->paintCpuMs)), 12)
                .arg(ms(median(t->wholeWindowCpuMs)), 12)
                .arg(ms(median(t->decimationMs)), 10)
                .arg(ms(median(t->statisticsMs)), 10)
                .arg(QStringLiteral("%1 MiB").arg(t->residentMiB, 0, 'f', 1), 16)
                .arg(QStringLiteral("%1 MiB").arg(t->reservedMiB, 0, 'f', 1), 16));
    }
}

void printLoad(const LoadFigures &load, int pollSeconds)
{
    const auto figure = [](const QString &what, const QString &value) {
        out(QStringLiteral("| %1 | %2 |").arg(what, -52).arg(value, 7));
    };
    figure(QStringLiteral("CPU while polling at 50 ms, 9600 baud (% of a core)"),
           QString::number(100 * load.pollingShare, 'f', 1));
    figure(QStringLiteral("  the same, trend open (10 min) and recording (%)"),
           QString::number(100 * load.trendShare, 'f', 1));
    figure(QStringLiteral("  ratio, with trend and recording / without"),
           QString::number(load.trendShare / load.pollingShare, 'f', 2));
    figure(QStringLiteral("CPU idle after an unplug (% of a core)"),
           QString::number(100 * load.idleShare, 'f', 2));
    out(QString());
    out(QStringLiteral("Polling: %1 requests sent, %2 events in %3 s; %4 lines recorded in the "
                       "turns with the trend open (%5 points in its CO2 plot at the end).")
            .arg(load.pollingSent)
            .arg(load.pollingEvents)
            .arg(pollSeconds)
            .arg(load.linesRecorded)
            .arg(load.trendPoints));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("exchanges"), QStringLiteral("Exchanges per side and rate (default 1000)."),
         QStringLiteral("N"), QStringLiteral("1000")},
        {QStringLiteral("poll-seconds"),
         QStringLiteral("Seconds of polling, and of idling after the unplug (default 10)."),
         QStringLiteral("S"), QStringLiteral("10")},
        {QStringLiteral("starts"), QStringLiteral("Cold starts of co2tool (default 10)."),
         QStringLiteral("K"), QStringLiteral("10")},
        {QStringLiteral("trend-only"),
         QStringLiteral("Only the trend's figures: its drawing times, and the CPU while polling "
                        "with and without it (about half a minute).")},
        {QStringLiteral("no-load"),
         QStringLiteral("With --trend-only: the drawing times alone (for profiling its drawing).")},
    });
    parser.process(app);
    const int asked = parser.value(QStringLiteral("exchanges")).toInt();
    const int exchanges = qMax(kBlock, asked / kBlock * kBlock);
    const int pollSeconds = qMax(1, parser.value(QStringLiteral("poll-seconds")).toInt());
    const int starts = qMax(1, parser.value(QStringLiteral("starts")).toInt());

    out(QStringLiteral("co2bench: %1 CPU(s), %2; Qt %3, platform %4; load average at start %5")
            .arg(QThread::idealThreadCount())
            .arg(cpuModel(), QString::fromLatin1(qVersion()), QGuiApplication::platformName(),
                 loadAverage()));

    if (parser.isSet(QStringLiteral("trend-only"))) {
        // The trend's own figures: its drawing, and polling's CPU with and without it.
        const TrendDrawFigures few = timeTrendDrawing(100, 20);
        const TrendDrawFigures day = timeTrendDrawing(1'728'000, 20);
        out(QString());
        printTrendDrawing(few, day);
        if (parser.isSet(QStringLiteral("no-load")))
            return 0;
        Rig rig(QByteArray("4,9600\r\n"));
        SimProcess sim(rig.dir.path(), QStringLiteral("COM4"), simOptions(9600));
        if (!sim.start() || !openShown(rig)) {
            out(QStringLiteral("co2bench: co2sim or the window did not come up"));
            return 1;
        }
        const LoadFigures load = timeLoad(rig, sim, pollSeconds);
        out(QString());
        printLoad(load, pollSeconds);
        return 0;
    }

    std::vector<ExchangeRow> rows;
    LoadFigures load;
    for (const int baud : {19200, 9600}) {
        Rig rig(QByteArray::number(4) + ',' + QByteArray::number(baud) + "\r\n");
        SimProcess sim(rig.dir.path(), QStringLiteral("COM4"), simOptions(baud));
        if (!sim.start() || !openShown(rig)) {
            out(QStringLiteral("co2bench: co2sim or the window did not come up"));
            return 1;
        }
        const auto row = timeExchanges(rig, sim, baud, exchanges);
        if (!row)
            return 1;
        rows.push_back(*row);
        if (baud == 9600)
            load = timeLoad(rig, sim, pollSeconds);
    }

    // The trend drawn over a day of polling at 50 ms, and over a hundred readings.
    const TrendDrawFigures day = timeTrendDrawing(1'728'000, 20);
    const TrendDrawFigures few = timeTrendDrawing(100, 20);

    // co2tool's starts, beside a comm.set and a COM4 link to a module at 19200 baud.
    const QString probe = QStringLiteral(CO2TOOL_PROBE_PATH);
    const QString probeDir = QFileInfo(probe).absolutePath();
    const QString commSet = QDir(probeDir).filePath(QStringLiteral("comm.set"));
    std::vector<double> startMs;
    std::vector<double> residentMiB;
    {
        SimProcess sim(probeDir, QStringLiteral("COM4"), simOptions(19200));
        QFile file(commSet);
        if (!sim.start() || !file.open(QIODevice::WriteOnly) || file.write("4,19200\r\n") != 9) {
            out(QStringLiteral("co2bench: could not set up %1").arg(probeDir));
            return 1;
        }
        file.close();
        for (int i = 0; i < starts; ++i) {
            QString error;
            const auto f = timeOneStart(probe, &error);
            if (!f) {
                out(error);
                return 1;
            }
            startMs.push_back(f->shownMs);
            residentMiB.push_back(f->residentBytes / 1048576.0);
        }
        QFile::remove(commSet);
    }

    out(QString());
    out(QStringLiteral("Measurement query, 4 registers (8-byte request, 13-byte reply), "
                       "co2sim paced at the rate;"));
    out(QStringLiteral("milliseconds, %1 exchanges per side and rate, alternating in blocks of %2.")
            .arg(exchanges)
            .arg(kBlock));
    out(QStringLiteral("co2tool: from the release of the click on \"单次\" to the first value "
                       "box repainted"));
    out(QStringLiteral("(decoded: to the values set in the boxes)."));
    out(QString());
    out(QStringLiteral("| baud  | wire limit | co2tool median | co2tool p99 | decoded median "
                       "| libmodbus median | libmodbus p99 | lost/failed |"));
    out(QStringLiteral("|-------|-----------:|---------------:|------------:|---------------:"
                       "|-----------------:|--------------:|------------:|"));
    for (const ExchangeRow &r : rows) {
        out(QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 |")
                .arg(r.baud, -5)
                .arg(ms(wireLimitMs(r.baud)), 10)
                .arg(ms(median(r.toolShown)), 14)
                .arg(ms(quantile(r.toolShown, 0.99)), 11)
                .arg(ms(median(r.toolDecoded)), 14)
                .arg(ms(median(r.libmodbus)), 16)
                .arg(ms(quantile(r.libmodbus, 0.99)), 13)
                .arg(QStringLiteral("%1/%2").arg(r.toolLost).arg(r.libmodbusFailed), 11));
    }
    out(QString());
    const auto figure = [](const QString &what, const QString &value) {
        out(QStringLiteral("| %1 | %2 |").arg(what, -52).arg(value, 7));
    };
    figure(QStringLiteral("co2tool"), QStringLiteral("figure"));
    out(QStringLiteral("|%1|%2:|").arg(QString(54, u'-'), QString(8, u'-')));
    figure(QStringLiteral("cold start to the window shown, median of %1 (ms)").arg(starts),
           ms(median(startMs)));
    figure(QStringLiteral("cold start, the first of them (ms)"), ms(startMs.front()));
    figure(QStringLiteral("resident memory, window idle after start (MiB)"),
           QString::number(median(residentMiB), 'f', 1));
    printLoad(load, pollSeconds);
    out(QString());
    printTrendDrawing(few, day);
    out(QString());
    out(QStringLiteral("Load average at the end %1.").arg(loadAverage()));
    return 0;
}
