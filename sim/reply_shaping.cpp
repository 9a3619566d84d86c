#include "reply_shaping.h"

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

QList<TimedChunk> planChunks(const QByteArray &bytes, const ReplyTiming &timing)
{
    const qsizetype size
        = timing.chunkSize > 0 ? timing.chunkSize : qMax<qsizetype>(bytes.size(), 1);
    QList<TimedChunk> chunks;
    for (qsizetype at = 0; at < bytes.size(); at += size)
        chunks.append({bytes.mid(at, size), chunks.isEmpty() ? timing.delayMs : timing.chunkGapMs});
    return chunks;
}
