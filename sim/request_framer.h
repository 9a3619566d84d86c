#pragma once

// Cuts what arrives on the line into requests in real time: FrameGatherer's rules with a
// timer for the gap.

#include "frame_gatherer.h"

#include <QObject>
#include <QTimer>

#include <functional>

namespace sim {

class RequestFramer : public QObject
{
    Q_OBJECT

public:
    // readPending returns bytes that have arrived but not been fed yet; baud 0: unpaced.
    RequestFramer(std::function<QByteArray()> readPending, int baud, QObject *parent = nullptr);

    void feed(QByteArrayView bytes);

    // The silence that ends a frame: 3.5 character times at the line's rate, at least 2 ms.
    // Unpaced, the rate is unknown and bytes of one write arrive together, so the floor
    // alone decides; it still ends a fragment long before any master retries.
    static int gapMs(int baud);

signals:
    void requestFramed(const QByteArray &frame);

private:
    void onGap();

    std::function<QByteArray()> m_readPending;
    FrameGatherer m_gatherer;
    QTimer m_gap;
};

} // namespace sim
