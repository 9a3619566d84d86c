#include "mbap.h"

namespace modbus {

namespace {

quint16 wordAt(QByteArrayView bytes, qsizetype at)
{
    return quint16(quint8(bytes[at]) << 8 | quint8(bytes[at + 1]));
}

void appendWord(QByteArray &bytes, quint16 word)
{
    bytes.append(char(word >> 8));
    bytes.append(char(word & 0xFF));
}

} // namespace

QByteArray mbapRequest(quint16 transactionId, quint8 unitId, QByteArrayView pdu)
{
    QByteArray adu;
    adu.reserve(kMbapHeaderLength + pdu.size());
    appendWord(adu, transactionId);
    appendWord(adu, 0);
    appendWord(adu, quint16(pdu.size() + 1));
    adu.append(char(unitId));
    adu.append(pdu.data(), pdu.size());
    return adu;
}

MbapCut cutMbap(QByteArrayView stream)
{
    MbapCut cut;
    // A bad header is said as soon as it shows (the protocol id from four bytes on, the
    // length from six), rather than after bytes that change nothing.
    const auto malformed = [&](const QString &fault) {
        cut.kind = MbapCut::Kind::Malformed;
        cut.consumed = stream.size();
        cut.fault = fault;
        return cut;
    };
    if (stream.size() < 4)
        return cut;
    if (const quint16 protocol = wordAt(stream, 2); protocol != 0)
        return malformed(QStringLiteral("an MBAP header with protocol id %1, not 0").arg(protocol));
    if (stream.size() < 6)
        return cut;
    const quint16 length = wordAt(stream, 4);
    if (length < 2 || length > kMbapMaxPdu + 1)
        return malformed(QStringLiteral("an MBAP header with length %1, outside 2-%2")
                             .arg(length)
                             .arg(kMbapMaxPdu + 1));
    const qsizetype total = 6 + length;
    if (stream.size() < total)
        return cut;
    cut.kind = MbapCut::Kind::Adu;
    cut.consumed = total;
    cut.adu.transactionId = wordAt(stream, 0);
    cut.adu.unitId = quint8(stream[6]);
    cut.adu.pdu = stream.sliced(kMbapHeaderLength, total - kMbapHeaderLength).toByteArray();
    return cut;
}

} // namespace modbus
