#include "frame_gatherer.h"

namespace sim {

QList<QByteArray> FrameGatherer::add(QByteArrayView bytes)
{
    m_pending.append(bytes);
    QList<QByteArray> frames;
    while (m_pending.size() >= kRequestSize) {
        frames.append(m_pending.first(kRequestSize));
        m_pending.remove(0, kRequestSize);
    }
    return frames;
}

} // namespace sim
