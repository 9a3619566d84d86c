#include "paced_writer.h"

PacedWriter::PacedWriter(Sink sink, int baud, QObject *parent)
    : QObject(parent)
    , m_sink(std::move(sink))
    , m_nsPerByte(baud > 0 ? 10'000'000'000LL / baud : 0)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &PacedWriter::pump);
}

void PacedWriter::send(const QList<TimedChunk> &chunks, int tag)
{
    if (chunks.isEmpty()) {
        m_steps.append({TimedChunk{}, tag});
    } else {
        for (const TimedChunk &c : chunks)
            m_steps.append({c, -1});
        m_steps.last().tag = tag;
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

// Writes what is due of the step; true when the step is done, otherwise the timer is set
// for when more is due.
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
    const qsizetype due = m_nsPerByte > 0
                              ? qMin(chunk.bytes.size(), m_clock.nsecsElapsed() / m_nsPerByte)
                              : chunk.bytes.size();
    if (due > m_written) {
        m_sink(QByteArrayView(chunk.bytes).sliced(m_written, due - m_written));
        m_written = due;
    }
    if (m_written >= chunk.bytes.size())
        return true;
    const qint64 nextDueNs = (m_written + 1) * m_nsPerByte - m_clock.nsecsElapsed();
    m_timer.start(int(qMax<qint64>(1, (nextDueNs + 999'999) / 1'000'000)));
    return false;
}
