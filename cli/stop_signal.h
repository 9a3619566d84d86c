#pragma once

// The system's part of a stop request: Ctrl-C and the request to end (SIGINT and SIGTERM on
// Linux, the console's control events on Windows) reported on the event loop's thread, once;
// the next one ends the program at once, the usual way. stop_signal_posix.cpp and
// stop_signal_win.cpp.

#include <functional>

class QObject;

namespace cli {

class StopSignal
{
public:
    // onStop runs on context's thread; context must outlive this.
    StopSignal(QObject *context, std::function<void()> onStop);
    ~StopSignal();

    StopSignal(const StopSignal &) = delete;
    StopSignal &operator=(const StopSignal &) = delete;
};

} // namespace cli
