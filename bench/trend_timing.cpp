#include "trend_timing.h"

#include "process_figures.h"
#include "trend/trend_plots.h"
#include "trend/trend_window.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTest>

#include <cmath>
#include <ctime>

namespace {

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Readings as a drifting module gives them: slow swings and some noise.
module::Measurement drifting(qint64 i)
{
    const double t = double(i) / 1200.0; // minutes at 50 ms
    const auto raw = [](double v) { return std::optional<quint16>(quint16(std::lround(v))); };
    module::Measurement m;
    m.raw = {raw(600 + 150 * std::sin(t / 37) + 20 * std::sin(t * 7.3) + double(i % 7)),
             raw(2350 + 150 * std::sin(t / 60) + double(i % 5)),
             raw(4500 - 600 * std::sin(t / 60) + double(i % 11)),
             raw(300 + 250 * std::sin(t / 90) + double(i % 13))};
    return m;
}

// Counts the paint events of the widget it filters.
struct PaintCounter : QObject
{
    int count = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

} // namespace

TrendDrawFigures timeTrendDrawing(qsizetype samples, int draws)
{
    TrendDrawFigures f;
    f.samples = samples;
    const qint64 residentBefore = procfig::residentBytes();
    record::History history;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (qint64 i = 0; i < samples; ++i)
        history.append(now - (samples - i) * 50, drifting(i));
    f.residentMiB = double(procfig::residentBytes() - residentBefore) / 1048576.0;
    f.reservedMiB = double(history.memoryBytes()) / 1048576.0;

    app::TrendWindow window(history);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return f;
    window.setSpan(record::Span::All);
    const record::TimeRange range = window.shownRange();
    PaintCounter paints;
    window.plots().plot(module::Quantity::Co2)->installEventFilter(&paints);
    for (int i = 0; i < draws + 2; ++i) {
        QElapsedTimer timer;
        timer.start();
        const double cpuBefore = threadCpuMs();
        window.refreshNow();
        const double cpuUpdated = threadCpuMs();
        // What changed is painted on the update request the plots and labels posted, and
        // handed to the X server.
        const int paintsBefore = paints.count;
        while (paints.count == paintsBefore)
            QCoreApplication::processEvents();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        const double cpuAfter = threadCpuMs();
        // For comparison with a drawing that repaints everything: the whole window.
        window.repaint();
        const double cpuWhole = threadCpuMs();
        if (i >= 2) {
            f.drawMs.push_back(ms);
            f.drawCpuMs.push_back(cpuAfter - cpuBefore);
            f.dataCpuMs.push_back(cpuUpdated - cpuBefore);
            f.paintCpuMs.push_back(cpuAfter - cpuUpdated);
            f.wholeWindowCpuMs.push_back(cpuWhole - cpuAfter);
        }

        timer.restart();
        (void) history.decimatedAll(range, 800);
        if (i >= 2)
            f.decimationMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        for (const module::Quantity q : module::kQuantities)
            (void) history.statistics(q, range);
        if (i >= 2)
            f.statisticsMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        QApplication::processEvents();
    }
    return f;
}
