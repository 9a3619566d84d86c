/*
 * Sleeps the calling thread; zero or less returns at once.
 */
#include "short_pause.h"

#include <chrono>
#include <thread>

namespace line {

void pauseShortly(qint64 ns)
{
    if (ns > 0)
        std::this_thread::sleep_for(std::chrono::nanoseconds(ns));
}

} // namespace line
