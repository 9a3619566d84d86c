#include "request_framer.h"

#include <cmath>

namespace sim {

RequestFramer::RequestFramer(std::function<QByteArray()> readPending, int baud, QObject *parent)
    : QObject(parent)
    , m_readPending(std::move(readPending))
{
    m_gap.setSingleShot(true);
    m_gap.setTimerType(Qt::PreciseTimer);
    m_gap.setInterval(gapMs(baud));
    connect(&m_gap, &QTimer::timeout, this, &RequestFramer::onGap);
}

int RequestFramer::gapMs(int baud)
{
    constexpr int kFloorMs = 2;
    if (baud <= 0)
        return kFloorMs;
    return qMax(kFloorMs, int(std::ceil(3.5 * 10 * 1000 / baud)));
}

void RequestFramer::feed(QByteArrayView bytes)
{
    for (const QByteArray &frame : m_gatherer.add(bytes))
        emit requestFramed(frame);
    if (m_gatherer.isEmpty())
        m_gap.stop();
    else
        m_gap.start();
}

// A busy machine may run this timer after bytes have come in but before they were read:
// the line was not quiet then. Read first, and only call it a gap when nothing came.
void RequestFramer::onGap()
{
    const QByteArray late = m_readPending();
    if (!late.isEmpty()) {
        feed(late);
        return;
    }
    const QByteArray fragment = m_gatherer.endOfFrame();
    if (!fragment.isEmpty())
        emit requestFramed(fragment);
}

} // namespace sim
