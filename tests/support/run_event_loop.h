#pragma once

#include "process_figures.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

// Lets the event loop run alone for ms milliseconds: the window's timers and ports work as
// in the tool, with no wake-ups of the test's own (QTest::qWait would add some) in a
// measurement of what the tool costs.
inline void runEventLoopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The share of one core this process uses while its event loop runs alone for ms
// milliseconds (0.05: 5 %).
inline double cpuShareWhileRunningFor(int ms)
{
    const double before = procfig::cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    runEventLoopFor(ms);
    return (procfig::cpuSeconds() - before) / (double(wall.nsecsElapsed()) / 1e9);
}
