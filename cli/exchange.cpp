/*
 * Turns what the Modbus client reported of a finished exchange into an Outcome, in two stages. The
 * client's error is first mapped to a kind of failure; when there is none, the request's kind
 * picks the function that checks the reply's data against what was asked. No state is kept between
 * calls.
 */
#include "exchange.h"

#include "module/registers.h"

namespace {

using Kind = record::ReadError::Kind;

Outcome failed(Kind kind, const QString &detail = {}, int exceptionCode = 0)
{
    Outcome o;
    o.error = record::ReadError{kind, exceptionCode};
    o.detail = detail;
    return o;
}

// High byte first, as Modbus sends registers: 01 90 gives 400. The caller must have checked that
// at + 1 lies within bytes.
quint16 wordAt(const QByteArray &bytes, qsizetype at)
{
    return quint16(quint8(bytes[at]) << 8 | quint8(bytes[at + 1]));
}

// Two registers need five bytes of data, the first of them 4. The size is tested first, so an
// empty reply never reaches data[0].
Outcome readOutcome(const Request &request, const QByteArray &data)
{
    // byte count, then two bytes a register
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
    // The echo is the register and then the value, two bytes each; the size test guards both
    // wordAt calls.
    if (data.size() != 4 || wordAt(data, 0) != request.registerAddress
        || wordAt(data, 2) != request.value)
        return failed(Kind::Malformed, QStringLiteral("an echo that differs from the request (%1)")
                                           .arg(QString::fromLatin1(data.toHex(' ').toUpper())));
    return {};
}

Outcome addressOutcome(const QByteArray &data)
{
    // The constants count within the whole frame, while data starts after station and function;
    // the length below also leaves out the two CRC bytes.
    const qsizetype at = module::kAddressAnswerStationIndex - 2; // after station and function
    if (data.size() != module::kAddressAnswerLength - 4)
        return failed(Kind::Malformed, QStringLiteral("an address answer of the wrong length"));
    Outcome o;
    o.values = {quint8(data[at])};
    return o;
}

} // namespace

Outcome outcomeOf(const Request &request, const ReplyFacts &facts)
{
    switch (facts.error) {
    case QModbusDevice::NoError:
        break;
    case QModbusDevice::ProtocolError:
        // Only a reply marked as an exception has a code to pass on; other protocol errors count
        // as malformed.
        if (facts.exception)
            return failed(Kind::Exception, {}, facts.exceptionCode);
        return failed(Kind::Malformed);
    case QModbusDevice::TimeoutError:
        // The last thing that went wrong says the most: a bad CRC on the last try is line
        // noise even when an earlier try was met by silence.
        if (!facts.intermediate.isEmpty()) {
            // A mismatched reply followed by a bad CRC gives Crc; the other way round gives
            // Malformed.
            return facts.intermediate.last() == QModbusDevice::ResponseCrcError
                       ? failed(Kind::Crc)
                       : failed(Kind::Malformed);
        }
        return failed(Kind::Timeout);
    case QModbusDevice::InvalidResponseError:
        return failed(Kind::Malformed);
    default:
        // The port: aborted by a failure, or unable to read or write.
        return failed(Kind::Disconnected, facts.errorText);
    }
    switch (request.kind) {
    case Request::Kind::ReadRegisters:
        return readOutcome(request, facts.pduData);
    case Request::Kind::WriteRegister:
        return writeOutcome(request, facts.pduData);
    case Request::Kind::Address:
        break;
    }
    return addressOutcome(facts.pduData);
}
