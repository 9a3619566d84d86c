#pragma once

// --trace: every request and reply on the line in hex on stderr, in the window's trace form
// (two uppercase digits and a blank a byte), after a timestamp and ">" (sent) or "<"
// (received). Over Modbus TCP the frames are the MBAP ones, as they went over the network.
// Bytes that never made a reply are shown too, when they are drained or dropped, with why in
// brackets after them.

#include "bus/master.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>

namespace output {

using TraceDirection = bus::TraceDirection;

// "2026-12-16T09:15:02.125+01:00 > 01 03 00 00 00 04 44 09 "; with a note, "(note)" after.
QString traceLine(const QDateTime &time, TraceDirection direction, const QByteArray &bytes,
                  const QString &note = {});

// Where a command's lines send their frames: one sink for all of them.
class FrameTap
{
public:
    using Sink = std::function<void(TraceDirection, const QByteArray &, const QString &note)>;

    explicit FrameTap(Sink sink)
        : m_sink(std::move(sink))
    {}
    void frame(TraceDirection direction, const QByteArray &bytes, const QString &note = {}) const
    {
        m_sink(direction, bytes, note);
    }
    bus::TraceSink sink() const { return m_sink; }

private:
    Sink m_sink;
};

} // namespace output
