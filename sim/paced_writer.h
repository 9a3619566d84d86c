#pragma once

// Puts replies on the line in time: each chunk after its silence, and its bytes at the
// baud rate, byte k of a chunk handed over when its tenth bit would have arrived
// ((k + 1) character times after the chunk began). Unpaced, a chunk goes out at once.
// Replies go out one after another in the order they were queued.

#include "reply_shaping.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

class PacedWriter : public QObject
{
    Q_OBJECT

public:
    using Sink = std::function<void(QByteArrayView)>;

    // baud 0: unpaced.
    PacedWriter(Sink sink, int baud, QObject *parent = nullptr);

    // Queues one reply; sent(tag) follows once its last byte is out (at once for none).
    void send(const QList<TimedChunk> &chunks, int tag);

signals:
    void sent(int tag);

private:
    struct Step
    {
        TimedChunk chunk;
        int tag = -1; // set on a reply's last step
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
