#include "stop_request.h"

#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <utility>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>

namespace cli {
#endif

namespace {

#ifdef Q_OS_UNIX
// The handler may only write to a pipe; the event loop reads the other end.
int g_pipe[2] = {-1, -1};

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
#else
volatile std::sig_atomic_t g_stop = 0;

void onStopSignal(int signal)
{
    g_stop = 1;
    std::signal(signal, SIG_DFL);
}
#endif

constexpr int kSignals[] = {SIGINT, SIGTERM};

} // namespace

StopRequest::StopRequest(QObject *parent)
    : QObject(parent)
{
#ifdef Q_OS_UNIX
    if (::pipe(g_pipe) != 0)
        return;
    for (const int fd : g_pipe)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        [[maybe_unused]] const ssize_t n = ::read(g_pipe[0], &byte, 1);
        onSignal();
    });
    struct sigaction action
    {};
    action.sa_handler = onStopSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int s : kSignals)
        ::sigaction(s, &action, nullptr);
#else
    for (const int s : kSignals)
        std::signal(s, onStopSignal);
    auto *poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [this] {
        if (g_stop)
            onSignal();
    });
    poll->start(50);
#endif
}

StopRequest::~StopRequest()
{
#ifdef Q_OS_UNIX
    struct sigaction defaults
    {};
    defaults.sa_handler = SIG_DFL;
    for (const int s : kSignals)
        ::sigaction(s, &defaults, nullptr);
    delete m_notifier;
    for (int &fd : g_pipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
#else
    for (const int s : kSignals)
        std::signal(s, SIG_DFL);
#endif
}

void StopRequest::onSignal()
{
    if (m_requested)
        return;
    m_requested = true;
    emit stopRequested();
}

void StopRequest::wait(int ms)
{
    if (m_requested || ms <= 0)
        return;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &StopRequest::stopRequested, &loop, &QEventLoop::quit);
    QEventLoop *const outer = std::exchange(m_waiting, &loop);
    timer.start(ms);
    loop.exec();
    m_waiting = outer;
}

void StopRequest::endWait()
{
    if (m_waiting)
        m_waiting->quit();
}

} // namespace cli
