/*
 * Carries SIGHUP from the signal handler into Qt's event loop through a pipe whose two ends are
 * shared by the whole process, so one ReloadRequest at a time is assumed. The constructor sets up
 * the pipe, then the notifier, then the handler; the destructor takes them down in the reverse
 * order.
 */
#include "reload_request.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace monitor {

namespace {

int g_pipe[2] = {-1, -1};

// Runs in signal context, where few calls are allowed; write is one of them, emitting a Qt signal
// is not.
void onHangUp(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
}

} // namespace

ReloadRequest::ReloadRequest(QObject *parent)
    : QObject(parent)
{
    if (::pipe(g_pipe) != 0)
        return;
    for (const int fd : g_pipe) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        // A burst of signals must never block the handler on a full pipe.
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        // Signals that came together ask for one reload.
        char bytes[64];
        // Reads until the pipe is empty; this ends only because the read end is non-blocking.
        while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {}
        emit reloadRequested();
    });
    struct sigaction action
    {};
    action.sa_handler = onHangUp;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGHUP, &action, nullptr);
}

ReloadRequest::~ReloadRequest()
{
    struct sigaction defaults
    {};
    // The default action comes back before the pipe closes, so the handler can't write to a closed
    // descriptor.
    defaults.sa_handler = SIG_DFL;
    ::sigaction(SIGHUP, &defaults, nullptr);
    delete m_notifier;
    for (int &fd : g_pipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

} // namespace monitor
