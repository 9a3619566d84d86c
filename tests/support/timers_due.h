#pragma once

#include <QSignalSpy>
#include <QTimer>

// The end of a quiet stretch, for a test that checks that something did not come: runs the
// event loop until a timer of the test's own, started now, has fired ms later. Qt fires
// timers in the order they fall due, and a coarse one at most 5 % late, so every timer the
// code under test had running with a delay up to ms / 1.05 has fired by then, however slow
// the machine: what it would have done, it has done.
[[nodiscard]] inline bool runTimersDueWithin(int ms)
{
    QTimer marker;
    marker.setSingleShot(true);
    marker.setTimerType(Qt::PreciseTimer);
    QSignalSpy fired(&marker, &QTimer::timeout);
    marker.start(ms);
    return fired.wait(ms + 10'000);
}
