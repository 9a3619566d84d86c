#include "stop_signal.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <mutex>

#include <windows.h>

namespace cli {

namespace {

// The console calls the handler on a thread of its own: it hands the stop to the event loop.
std::mutex g_mutex;
QPointer<QObject> g_context;
std::function<void()> g_onStop;
std::atomic<bool> g_stopped{false};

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
    std::lock_guard lock(g_mutex);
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
    std::lock_guard lock(g_mutex);
    g_context = nullptr;
    g_onStop = nullptr;
}

} // namespace cli
