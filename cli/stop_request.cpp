#include "stop_request.h"

#include "stop_signal.h"

#include <QEventLoop>
#include <QTimer>

#include <utility>

namespace cli {

StopRequest::StopRequest(QObject *parent)
    : QObject(parent)
    , m_signal(std::make_unique<StopSignal>(this, [this] { onSignal(); }))
{}

StopRequest::~StopRequest() = default;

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
