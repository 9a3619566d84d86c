/*
 * Cuts Modbus TCP requests off the front of a byte stream, turns them into RTU frames and wraps
 * RTU replies as MBAP again. The request's header is kept beside its PDU, so a reply can carry the
 * same transaction and unit. No state is held here: the caller removes cut.size bytes before it
 * cuts again.
 */
#include "mbap_frames.h"

#include "modbus/frame.h"

namespace sim {

namespace {

constexpr qsizetype kHeaderSize = 7; // transaction, protocol, length, unit

quint16 wordAt(QByteArrayView bytes, qsizetype at)
{
    // High byte first; the quint8 casts keep bytes above 0x7F from sign-extending.
    return quint16(quint8(bytes[at]) << 8 | quint8(bytes[at + 1]));
}

void appendWord(QByteArray &bytes, quint16 word)
{
    bytes.append(char(word >> 8));
    bytes.append(char(word & 0xFF));
}

QByteArray mbapFrame(const MbapHeader &header, QByteArrayView pdu)
{
    QByteArray frame;
    appendWord(frame, header.transaction);
    appendWord(frame, header.protocol);
    appendWord(frame, quint16(pdu.size() + 1));
    frame.append(char(header.unit));
    frame.append(pdu);
    return frame;
}

} // namespace

MbapCut cutMbapRequest(QByteArrayView stream)
{
    MbapCut cut;
    if (stream.size() < 6)
        return cut;
    const quint16 length = wordAt(stream, 4);
    // The unit id and a function code at least; the PDU no longer than on the serial line.
    if (wordAt(stream, 2) != 0 || length < 2 || length > kMaxPduSize + 1) {
        cut.kind = MbapCut::Kind::Broken;
        return cut;
    }
    if (stream.size() < 6 + length)
        return cut;
    cut.kind = MbapCut::Kind::Request;
    // A length of 6 makes 12 bytes in all, 5 of them PDU from offset 7.
    cut.size = 6 + length;
    cut.request.header = {wordAt(stream, 0), 0, quint8(stream[6])};
    cut.request.pdu = stream.sliced(kHeaderSize, length - 1).toByteArray();
    return cut;
}

QByteArray rtuFromMbap(const MbapRequest &request)
{
    return modbus::withCrc(QByteArray(1, char(request.header.unit)) + request.pdu);
}

std::optional<QByteArray> mbapFromRtu(const MbapHeader &header, QByteArrayView rtuReply)
{
    // Station, function, CRC at the least (an exception adds its code).
    if (rtuReply.size() < 4 || !modbus::hasValidCrc(rtuReply, int(rtuReply.size()))
        || quint8(rtuReply[0]) != header.unit)
        return std::nullopt;
    // Three bytes go: the station in front and the CRC's two behind.
    return mbapFrame(header, rtuReply.sliced(1, rtuReply.size() - 3));
}

QByteArray mbapException(const MbapHeader &header, quint8 function, quint8 code)
{
    const char pdu[] = {char(function | 0x80), char(code)};
    return mbapFrame(header, QByteArrayView(pdu, 2));
}

} // namespace sim
