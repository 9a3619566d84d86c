#pragma once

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
