#pragma once

// The faults a test can put on the module's replies, and how a reply is cut into chunks
// in time. Pure functions: which reply is hit and what goes on the line are decided here,
// the timing is carried out by PacedWriter.

#include <QByteArray>
#include <QList>

#include <optional>

namespace sim {

// Every n-th reply (counted from 1) is hit; 0 hits none.
struct ReplyFaults
{
    int corruptEvery = 0; // the CRC's low-order byte inverted
    int dropEvery = 0;    // not sent at all
    int garbageEvery = 0; // kGarbage sent before the reply
};

// A module that answers, but not as it should: with an exception in place of every reply,
// or in the name of another station (a second device on the line, or a master's own echo
// mistaken for a reply). Both keep a valid CRC: only the content is wrong.
struct AnswerFaults
{
    quint8 exceptionCode = 0;  // 0: none; else every reply becomes this exception
    bool wrongStation = false; // the reply's station byte is one higher
};

// The reply as the faulty module sends it.
QByteArray applyAnswerFaults(const QByteArray &reply, const AnswerFaults &faults);

// Line noise as it typically looks: a break read as 00, an idle line as FF, one odd byte.
inline const QByteArray kGarbage = QByteArray::fromHex("FF00A5");

// What goes on the line for the replyNumber-th reply, or nothing when it is dropped.
std::optional<QByteArray> applyFaults(QByteArray reply, int replyNumber, const ReplyFaults &faults);

// When the bytes of a reply go out, apart from the baud rate.
struct ReplyTiming
{
    int delayMs = 0;   // silence between the request and the first byte
    int chunkSize = 0; // 0: the reply in one piece
    int chunkGapMs = 0;
};

struct TimedChunk
{
    QByteArray bytes;
    int waitMs = 0; // silence before the chunk's first byte

    bool operator==(const TimedChunk &) const = default;
};

QList<TimedChunk> planChunks(const QByteArray &bytes, const ReplyTiming &timing);

} // namespace sim
