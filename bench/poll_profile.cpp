// co2pollprofile: the window shown and polling, alone, for a profiler to watch.
//
//   co2pollprofile [--seconds S] [--period MS] [--baud B]
//
// co2sim (fixed measurements, paced at B baud, 9600 by default) is linked as COM4 beside the
// window; the window is shown (with --trend the trend window too, at 10 minutes, and the
// recording on), "循环" runs at MS milliseconds (50 by default) for S seconds
// (20) after a second of warm-up, and the program prints its CPU share over that time and
// the ticks and replies counted. Run it under `perf record -g` (bench/profile does) to see
// where a tick's cost goes, or under callgrind (bench/profile --instructions) to count the
// instructions a tick costs, the same from run to run whatever else the machine does; on its
// own it is a quick CPU figure.

#include "run_event_loop.h"
#include "sim_bench.h"
#include "trend/trend_controller.h"
#include "trend/trend_window.h"

#include <QTemporaryDir>

#include <QApplication>
#include <QCommandLineParser>
#include <QMap>

#include <valgrind/callgrind.h>

#include <cstdio>

namespace {

// Counts the paint events each widget receives: which controls a tick repaints.
class PaintCounter : public QObject
{
public:
    QMap<QString, int> paints;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            const QString name = watched->objectName().isEmpty()
                                     ? QString::fromLatin1(watched->metaObject()->className())
                                           + QStringLiteral(" in ")
                                           + watched->parent()->objectName()
                                     : watched->objectName();
            ++paints[name];
        }
        return false;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("seconds"), QStringLiteral("Seconds of polling (default 20)."),
         QStringLiteral("S"), QStringLiteral("20")},
        {QStringLiteral("period"), QStringLiteral("Polling period in ms (default 50)."),
         QStringLiteral("MS"), QStringLiteral("50")},
        {QStringLiteral("baud"), QStringLiteral("co2sim's pace (default 9600)."),
         QStringLiteral("B"), QStringLiteral("9600")},
        {QStringLiteral("paints"), QStringLiteral("Count the paint events of each widget.")},
        {QStringLiteral("trend"),
         QStringLiteral("With the trend window open (span 10 minutes) and the recording on.")},
    });
    parser.process(app);
    const int seconds = qMax(1, parser.value(QStringLiteral("seconds")).toInt());
    const QString baud = parser.value(QStringLiteral("baud"));

    SimBench bench(QByteArray("4,") + baud.toLatin1() + "\r\n", QStringLiteral("COM4"),
                   {QStringLiteral("--fixed"), QStringLiteral("410,2500,6000,100"),
                    QStringLiteral("--baud"), baud});
    if (!bench.open()) {
        std::fprintf(stderr, "co2pollprofile: co2sim or the window did not come up\n");
        return 1;
    }
    auto &rig = bench.rig;
    rig.window->show();
    if (!QTest::qWaitForWindowExposed(rig.window.get())) {
        std::fprintf(stderr, "co2pollprofile: the window was not shown\n");
        return 1;
    }
    QTemporaryDir recordings;
    if (parser.isSet(QStringLiteral("trend"))) {
        app::TrendController &trend = rig.window->trend();
        trend.setSavePathChooser([&](const QString &, const QString &, const QString &) {
            return recordings.filePath(QStringLiteral("poll.csv"));
        });
        trend.showTrendWindow();
        trend.trendWindow()->setSpan(record::Span::TenMinutes);
        if (!QTest::qWaitForWindowExposed(trend.trendWindow())) {
            std::fprintf(stderr, "co2pollprofile: the trend window was not shown\n");
            return 1;
        }
        trend.startRecording();
    }
    rig.setText("txtTimerSet", parser.value(QStringLiteral("period")));
    rig.click("cmdOneM");
    runEventLoopFor(1000);
    const int sent = rig.text("lblCounter").toInt();
    const int events = rig.text("lblErrCounter").toInt();
    PaintCounter counter;
    if (parser.isSet(QStringLiteral("paints")))
        app.installEventFilter(&counter);
    // Under `valgrind --tool=callgrind --collect-atstart=no` only the polling is counted.
    CALLGRIND_TOGGLE_COLLECT;
    const double share = cpuShareWhileRunningFor(seconds * 1000);
    CALLGRIND_TOGGLE_COLLECT;
    rig.click("cmdStopOnce");
    std::printf("polling at %s ms for %d s: %.2f %% of a core, %d requests, %d events\n",
                qPrintable(parser.value(QStringLiteral("period"))), seconds, 100 * share,
                rig.text("lblCounter").toInt() - sent, rig.text("lblErrCounter").toInt() - events);
    const int ticks = rig.text("lblCounter").toInt() - sent;
    for (auto it = counter.paints.cbegin(); it != counter.paints.cend(); ++it)
        std::printf("  %-40s %6.2f paints a tick\n", qPrintable(it.key()),
                    double(it.value()) / ticks);
    return 0;
}
