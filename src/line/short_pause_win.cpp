#include "short_pause.h"

#include <QElapsedTimer>

#include <thread>

namespace line {

// Waited out, giving the core to any other thread that wants it meanwhile: at most two
// milliseconds before a request.
void pauseShortly(qint64 ns)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.nsecsElapsed() < ns)
        std::this_thread::yield();
}

} // namespace line
