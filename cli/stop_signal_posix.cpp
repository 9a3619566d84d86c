#include "stop_signal.h"

#include <QSocketNotifier>

#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace cli {

namespace {

// The handler may only write to a pipe; the event loop reads the other end.
int g_pipe[2] = {-1, -1};
QSocketNotifier *g_notifier = nullptr;

constexpr int kSignals[] = {SIGINT, SIGTERM};

void onStopSignal(int signal)
{
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    // The next one ends the program.
    struct sigaction defaults
    {};
    defaults.sa_handler = SIG_DFL;
    ::sigaction(signal, &defaults, nullptr);
}

} // namespace

StopSignal::StopSignal(QObject *context, std::function<void()> onStop)
{
    if (::pipe(g_pipe) != 0)
        return;
    for (const int fd : g_pipe)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    g_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, context);
    QObject::connect(g_notifier, &QSocketNotifier::activated, context, [onStop] {
        char byte = 0;
        [[maybe_unused]] const ssize_t n = ::read(g_pipe[0], &byte, 1);
        onStop();
    });
    struct sigaction action
    {};
    action.sa_handler = onStopSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int s : kSignals)
        ::sigaction(s, &action, nullptr);
}

StopSignal::~StopSignal()
{
    struct sigaction defaults
    {};
    defaults.sa_handler = SIG_DFL;
    for (const int s : kSignals)
        ::sigaction(s, &defaults, nullptr);
    delete g_notifier;
    g_notifier = nullptr;
    for (int &fd : g_pipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

} // namespace cli
