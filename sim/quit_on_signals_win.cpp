#include "quit_on_signals.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <windows.h>

namespace sim {

namespace {

// The console calls this on a thread of its own; the quit is queued to the event loop.
BOOL WINAPI onControl(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::quit(); },
                                  Qt::QueuedConnection);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

QuitOnSignals::QuitOnSignals(QObject *parent)
    : QObject(parent)
{
    ::SetConsoleCtrlHandler(onControl, TRUE);
}

QuitOnSignals::~QuitOnSignals()
{
    ::SetConsoleCtrlHandler(onControl, FALSE);
}

} // namespace sim
