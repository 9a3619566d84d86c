#pragma once

// Puts replies on the line in time: each chunk after its silence, and its bytes at the
// baud rate, byte k of a chunk handed over when its tenth bit would have arrived
// ((k + 1) character times after the chunk began, and after the reply's lead for its first
// chunk). Unpaced, a chunk goes out at once. Replies go out one after another in the order
// they were queued.
//
// The event loop's timers count whole milliseconds, while a character at 19200 baud takes
// about half of one: a timer wakes the writer up to a millisecond early and it sleeps the
// rest, so that no byte is late by a timer's rounding.

#include "reply_shaping.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

namespace sim {

class PacedWriter : public QObject
{
    Q_OBJECT

public:
    using Sink = std::function<void(QByteArrayView)>;

    // baud 0: unpaced.
    PacedWriter(Sink sink, int baud, QObject *parent = nullptr);

    // Queues one reply; sent(tag) follows once its last byte is out (at once for none).
    // leadNs: time on the line before the reply's first character begins (paced only).
    void send(const QList<TimedChunk> &chunks, int tag, qint64 leadNs = 0);

    // The time of one character (10 bits) at baud, in nanoseconds; 0 unpaced.
    static qint64 characterNs(int baud) { return baud > 0 ? 10'000'000'000LL / baud : 0; }

signals:
    void sent(int tag);

private:
    struct Step
    {
        TimedChunk chunk;
        int tag = -1;      // set on a reply's last step
        qint64 leadNs = 0; // set on a reply's first step
    };

    void pump();
    bool pumpStep(Step &step);

    Sink m_sink;
    qint64 m_nsPerByte = 0;
    QList<Step> m_steps;
    QTimer m_timer;
    QElapsedTimer m_clock;
    bool m_waited = false;  // the current step's silence is over
    bool m_started = false; // its first byte's character time has begun
    qsizetype m_written = 0;
    bool m_pumping = false;
};

} // namespace sim
