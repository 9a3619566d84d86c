#include "short_pause.h"

#include <QElapsedTimer>

#include <thread>

namespace line {

// Busy-waits, yielding the core to any other thread that wants it meanwhile. It lasts at most
// two milliseconds before a request.
void pauseShortly(qint64 ns)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.nsecsElapsed() < ns)
        std::this_thread::yield();
}

} // namespace line
