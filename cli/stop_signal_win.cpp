#include "stop_signal.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <windows.h>

namespace cli {

namespace {

// The console calls the handler on a thread of its own: it hands the stop to the event loop.
std::mutex g_mutex;
QPointer<QObject> g_context;
std::function<void()> g_onStop;
std::atomic<bool> g_stopped{false};
std::condition_variable g_released; // the StopSignal is gone: the program has ended its work

// Windows ends the process as soon as the handler of a console being closed returns, and at
// the latest after 5 s. The handler waits for the program to finish its rows first.
constexpr auto kCloseWait = std::chrono::milliseconds(4500);

BOOL WINAPI onControl(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
        break;
    default:
        return FALSE;
    }
    // The next one ends the program, the system's way.
    if (g_stopped.exchange(true))
        return FALSE;
    std::unique_lock lock(g_mutex);
    if (!g_context)
        return FALSE;
    QMetaObject::invokeMethod(g_context, [] {
        std::function<void()> onStop;
        {
            std::lock_guard lock(g_mutex);
            onStop = g_onStop;
        }
        if (onStop)
            onStop();
    }, Qt::QueuedConnection);
    if (event == CTRL_CLOSE_EVENT)
        g_released.wait_for(lock, kCloseWait, [] { return g_context.isNull(); });
    return TRUE;
}

} // namespace

StopSignal::StopSignal(QObject *context, std::function<void()> onStop)
{
    {
        std::lock_guard lock(g_mutex);
        g_context = context;
        g_onStop = std::move(onStop);
        g_stopped = false;
    }
    ::SetConsoleCtrlHandler(onControl, TRUE);
}

StopSignal::~StopSignal()
{
    ::SetConsoleCtrlHandler(onControl, FALSE);
    {
        std::lock_guard lock(g_mutex);
        g_context = nullptr;
        g_onStop = nullptr;
    }
    g_released.notify_all();
}

} // namespace cli
