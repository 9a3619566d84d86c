#pragma once

// How the module cuts the bytes it receives into request frames, the way an RTU slave
// does: a frame ends when the line goes quiet, or as soon as 8 bytes have arrived.
//
// Every request this module understands is exactly 8 bytes, so the 8-byte cut answers a
// request the moment it is complete, without waiting out a gap, and splits requests that
// a master sends back to back. The gap ends a fragment (noise, a master that gave up
// mid-frame) so that it cannot swallow the head of the next request. Bytes that run into
// a request without a gap misalign the cut until the next gap, as on a real line.

#include <QByteArray>
#include <QList>

namespace sim {

class FrameGatherer
{
public:
    static constexpr qsizetype kRequestSize = 8;

    // Adds received bytes; returns the frames that reached 8 bytes, in order.
    QList<QByteArray> add(QByteArrayView bytes);

    // The line went quiet: what was gathered is a frame of its own (empty when nothing was).
    QByteArray endOfFrame() { return std::exchange(m_pending, {}); }

    bool isEmpty() const { return m_pending.isEmpty(); }

private:
    QByteArray m_pending;
};

} // namespace sim
