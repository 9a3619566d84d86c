#include "paced_writer.h"

#include <chrono>
#include <thread>

namespace sim {

PacedWriter::PacedWriter(Sink sink, int baud, QObject *parent)
    : QObject(parent)
    , m_sink(std::move(sink))
    , m_nsPerByte(characterNs(baud))
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &PacedWriter::pump);
}

void PacedWriter::send(const QList<TimedChunk> &chunks, int tag, qint64 leadNs)
{
    if (chunks.isEmpty()) {
        m_steps.append({TimedChunk{}, tag});
    } else {
        for (const TimedChunk &c : chunks)
            m_steps.append({c, -1});
        m_steps.last().tag = tag;
        if (m_nsPerByte > 0)
            m_steps[m_steps.size() - chunks.size()].leadNs = leadNs;
    }
    if (!m_timer.isActive())
        pump();
}

void PacedWriter::pump()
{
    // sent() may queue another reply; that call must not run the queue from inside it.
    if (m_pumping)
        return;
    m_pumping = true;
    while (!m_steps.isEmpty() && pumpStep(m_steps.first())) {
        const int tag = m_steps.takeFirst().tag;
        m_waited = m_started = false;
        m_written = 0;
        if (tag >= 0)
            emit sent(tag);
    }
    m_pumping = false;
}

// Writes what is due of the step; true when the step is done. Otherwise it sleeps through a
// wait shorter than a millisecond, or sets the timer for at most a millisecond before
// more is due.
bool PacedWriter::pumpStep(Step &step)
{
    const TimedChunk &chunk = step.chunk;
    if (!m_waited) {
        m_waited = true;
        if (chunk.waitMs > 0) {
            m_timer.start(chunk.waitMs);
            return false;
        }
    }
    if (!m_started) {
        m_started = true;
        m_clock.start();
    }
    for (;;) {
        const qint64 onLineNs = m_clock.nsecsElapsed() - step.leadNs;
        const qsizetype due = m_nsPerByte == 0 ? chunk.bytes.size()
                              : onLineNs <= 0  ? 0
                                               : qMin(chunk.bytes.size(), onLineNs / m_nsPerByte);
        if (due > m_written) {
            m_sink(QByteArrayView(chunk.bytes).sliced(m_written, due - m_written));
            m_written = due;
        }
        if (m_written >= chunk.bytes.size())
            return true;
        const qint64 untilNextNs
            = step.leadNs + (m_written + 1) * m_nsPerByte - m_clock.nsecsElapsed();
        if (untilNextNs >= 1'000'000) {
            m_timer.start(int(untilNextNs / 1'000'000));
            return false;
        }
        if (untilNextNs > 0)
            std::this_thread::sleep_for(std::chrono::nanoseconds(untilNextNs));
    }
}

} // namespace sim
