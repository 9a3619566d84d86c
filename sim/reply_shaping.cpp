#include "reply_shaping.h"

#include "modbus/frame.h"

namespace sim {

namespace {

bool hits(int every, int replyNumber)
{
    return every > 0 && replyNumber % every == 0;
}

} // namespace

std::optional<QByteArray> applyFaults(QByteArray reply, int replyNumber, const ReplyFaults &faults)
{
    if (hits(faults.dropEvery, replyNumber))
        return std::nullopt;
    if (hits(faults.corruptEvery, replyNumber) && reply.size() >= 2)
        reply[reply.size() - 2] = char(~quint8(reply[reply.size() - 2]));
    if (hits(faults.garbageEvery, replyNumber))
        reply.prepend(kGarbage);
    return reply;
}

QByteArray applyAnswerFaults(const QByteArray &reply, const AnswerFaults &faults)
{
    // Without these faults the reply goes out as it is, a collision's wrong CRC included.
    if ((faults.exceptionCode == 0 && !faults.wrongStation) || reply.size() < 4)
        return reply;
    QByteArray body = reply.first(reply.size() - 2);
    if (faults.exceptionCode != 0) {
        body.truncate(2);
        body[1] = char(quint8(body[1]) | 0x80);
        body.append(char(faults.exceptionCode));
    }
    if (faults.wrongStation)
        body[0] = char(quint8(body[0]) + 1);
    return modbus::withCrc(body);
}

QList<TimedChunk> planChunks(const QByteArray &bytes, const ReplyTiming &timing)
{
    const qsizetype size
        = timing.chunkSize > 0 ? timing.chunkSize : qMax<qsizetype>(bytes.size(), 1);
    QList<TimedChunk> chunks;
    for (qsizetype at = 0; at < bytes.size(); at += size)
        chunks.append({bytes.mid(at, size), chunks.isEmpty() ? timing.delayMs : timing.chunkGapMs});
    return chunks;
}

} // namespace sim
