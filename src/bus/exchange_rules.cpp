#include "exchange_rules.h"

#include "modbus/frame.h"
#include "module/registers.h"

namespace bus {

namespace {

using Kind = modbus::ExchangeError::Kind;

constexpr quint8 kExceptionBit = 0x80;

Outcome failed(Kind kind, const QString &detail = {}, int exceptionCode = 0)
{
    Outcome o;
    o.error = modbus::ExchangeError{kind, exceptionCode};
    o.detail = detail;
    return o;
}

quint16 wordAt(QByteArrayView bytes, qsizetype at)
{
    return quint16(quint8(bytes[at]) << 8 | quint8(bytes[at + 1]));
}

quint8 functionOf(const Request &request)
{
    switch (request.kind) {
    case Request::Kind::ReadRegisters:
        return module::kReadHoldingRegisters;
    case Request::Kind::WriteRegister:
        return module::kWriteSingleRegister;
    case Request::Kind::Address:
        break;
    }
    return module::kAddressFunction;
}

QString hex(QByteArrayView bytes)
{
    return QString::fromLatin1(bytes.toByteArray().toHex(' ').toUpper());
}

Outcome readOutcome(const Request &request, const QByteArray &data)
{
    // byte count, then two bytes per register
    if (data.size() != 1 + 2 * request.count || quint8(data[0]) != 2 * request.count)
        return failed(Kind::Malformed,
                      QStringLiteral("a reply with %1 bytes of registers where %2 were asked for")
                          .arg(qMax<qsizetype>(data.size() - 1, 0))
                          .arg(2 * request.count));
    Outcome o;
    for (qsizetype at = 1; at + 1 < data.size(); at += 2)
        o.values.append(wordAt(data, at));
    return o;
}

Outcome writeOutcome(const Request &request, const QByteArray &data)
{
    if (data.size() != 4 || wordAt(data, 0) != request.registerAddress
        || wordAt(data, 2) != request.value)
        return failed(Kind::Malformed,
                      QStringLiteral("an echo that differs from the request (%1)").arg(hex(data)));
    return {};
}

Outcome addressOutcome(const QByteArray &data)
{
    const qsizetype at = module::kAddressAnswerStationIndex - 2; // after station and function
    if (data.size() != module::kAddressAnswerLength - 4)
        return failed(Kind::Malformed, QStringLiteral("an address answer of the wrong length"));
    Outcome o;
    o.values = {quint8(data[at])};
    return o;
}

} // namespace

int stationOf(const Request &request)
{
    return request.kind == Request::Kind::Address ? module::kAddressRequest[0] : request.station;
}

QByteArray requestPdu(const Request &request)
{
    if (request.kind == Request::Kind::Address) {
        const auto &r = module::kAddressRequest;
        // After the station, before the CRC.
        return QByteArray(reinterpret_cast<const char *>(r.data()) + 1, qsizetype(r.size()) - 3);
    }
    const quint16 field
        = request.kind == Request::Kind::ReadRegisters ? request.count : request.value;
    const modbus::Frame frame = modbus::makeFrame(quint8(request.station), functionOf(request),
                                                  request.registerAddress, field);
    return modbus::toBytes(frame).sliced(1, 5);
}

QByteArray rtuRequest(const Request &request)
{
    return modbus::withCrc(char(stationOf(request)) + requestPdu(request));
}

int expectedRtuReplyLength(const Request &request)
{
    switch (request.kind) {
    case Request::Kind::ReadRegisters:
        return modbus::readReplyLength(quint8(request.count));
    case Request::Kind::WriteRegister:
        return 8; // the request's echo
    case Request::Kind::Address:
        break;
    }
    return module::kAddressAnswerLength;
}

RtuCut cutRtuReply(const Request &request, QByteArrayView received)
{
    RtuCut cut;
    cut.needed = kShortestRtuReply;
    if (received.size() < 2)
        return cut;
    const quint8 function = quint8(received[1]);
    const quint8 asked = functionOf(request);
    qsizetype length = 0;
    if (function == (asked | kExceptionBit)) {
        length = kShortestRtuReply;
    } else if (function != asked) {
        cut.kind = RtuCut::Kind::Unframable;
        return cut;
    } else if (request.kind == Request::Kind::ReadRegisters) {
        if (received.size() < 3)
            return cut;                   // needed is still an exception's length
        length = 5 + quint8(received[2]); // by its byte count, so a short reply is detected
    } else {
        length = expectedRtuReplyLength(request);
    }
    if (received.size() < length) {
        cut.needed = length;
        return cut;
    }
    cut.consumed = length;
    const QByteArrayView frame = received.first(length);
    if (!modbus::hasValidCrc(frame, length)) {
        cut.kind = RtuCut::Kind::Crc;
        return cut;
    }
    if (quint8(frame[0]) != stationOf(request)) {
        cut.kind = RtuCut::Kind::Mismatch;
        return cut;
    }
    cut.kind = RtuCut::Kind::Reply;
    cut.pdu = frame.sliced(1, length - 3).toByteArray();
    return cut;
}

MbapMatch matchMbap(const Request &request, quint16 transactionId, const modbus::MbapAdu &adu)
{
    if (adu.transactionId != transactionId)
        return MbapMatch::Late;
    if (adu.unitId != quint8(stationOf(request)))
        return MbapMatch::Mismatch;
    return MbapMatch::Reply;
}

quint16 nextTransactionId(quint16 id)
{
    return id == 0xFFFF ? 1 : quint16(id + 1);
}

Outcome outcomeOf(const Request &request, const ReplyFacts &facts)
{
    switch (facts.end) {
    case ReplyFacts::End::Disconnected:
        return failed(Kind::Disconnected, facts.detail);
    case ReplyFacts::End::Timeout:
        // The last fault tells the most: a bad CRC on the last try means line noise, even
        // when an earlier try met silence.
        if (facts.faults.isEmpty())
            return failed(Kind::Timeout);
        return facts.faults.last() == ReplyFacts::Fault::Crc
                   ? failed(Kind::Crc)
                   : failed(Kind::Malformed, facts.detail);
    case ReplyFacts::End::Reply:
        break;
    }
    if (facts.pdu.isEmpty())
        return failed(Kind::Malformed, QStringLiteral("an empty reply"));
    const quint8 function = quint8(facts.pdu[0]);
    if (function == (functionOf(request) | kExceptionBit)) {
        if (facts.pdu.size() != 2)
            return failed(Kind::Malformed,
                          QStringLiteral("an exception reply of the wrong length"));
        return failed(Kind::Exception, {}, quint8(facts.pdu[1]));
    }
    if (function != functionOf(request))
        return failed(Kind::Malformed,
                      QStringLiteral("a reply of function %1 to a request of function %2")
                          .arg(function)
                          .arg(functionOf(request)));
    const QByteArray data = facts.pdu.mid(1);
    switch (request.kind) {
    case Request::Kind::ReadRegisters:
        return readOutcome(request, data);
    case Request::Kind::WriteRegister:
        return writeOutcome(request, data);
    case Request::Kind::Address:
        break;
    }
    return addressOutcome(data);
}

qint64 wireNs(qsizetype bytes, int baud)
{
    return qint64(bytes) * 10 * 1'000'000'000 / qMax(baud, 1);
}

qint64 frameSilenceNs(int baud)
{
    return 35 * qint64(1'000'000'000) / qMax(baud, 1); // 3.5 characters of 10 bits
}

} // namespace bus
