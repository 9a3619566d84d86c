#include "request_handling.h"

#include "modbus/frame.h"

namespace sim {

namespace {

using modbus::withCrc;

enum Exception : quint8 {
    IllegalFunction = 0x01,
    IllegalDataAddress = 0x02,
    IllegalDataValue = 0x03,
};

// Modbus caps a register read at 125 registers (250 data bytes).
constexpr quint16 kMaxReadCount = 125;

QByteArray bytesOf(std::initializer_list<quint8> values)
{
    QByteArray bytes;
    for (quint8 v : values)
        bytes.append(char(v));
    return bytes;
}

quint16 field(QByteArrayView frame, int at)
{
    return static_cast<quint16>(quint8(frame[at]) << 8 | quint8(frame[at + 1]));
}

QByteArray exceptionReply(quint8 station, quint8 function, Exception code)
{
    return withCrc(bytesOf({station, quint8(function | 0x80), code}));
}

QByteArray readReply(QByteArrayView request, const RegisterMap &registers)
{
    const quint8 station = quint8(request[0]);
    const quint8 function = quint8(request[1]);
    const quint16 start = field(request, 2);
    const quint16 count = field(request, 4);
    if (count == 0 || count > kMaxReadCount)
        return exceptionReply(station, function, IllegalDataValue);
    if (start >= RegisterMap::kCount || count > RegisterMap::kCount - start)
        return exceptionReply(station, function, IllegalDataAddress);

    QByteArray reply = bytesOf({station, function, quint8(2 * count)});
    for (quint16 address = start; address < start + count; ++address) {
        const quint16 v = registers.at(address);
        reply.append(char(v >> 8));
        reply.append(char(v & 0xFF));
    }
    return withCrc(reply);
}

// The calibration parameters are written at 0x0A04-0x0A06 and read back at 4-6.
QByteArray writeReply(QByteArrayView request, RegisterMap &registers)
{
    const quint8 station = quint8(request[0]);
    const quint8 function = quint8(request[1]);
    const quint16 address = field(request, 2);
    const quint16 first = kParameterWriteBase + kFirstParameterRegister;
    const quint16 last = kParameterWriteBase + kLastParameterRegister;
    if (address < first || address > last)
        return exceptionReply(station, function, IllegalDataAddress);
    registers.setAt(address - kParameterWriteBase, field(request, 4));
    return request.toByteArray();
}

} // namespace

std::optional<QByteArray> answerRequest(QByteArrayView request, RegisterMap &registers,
                                        quint8 station)
{
    // Every request this module understands is 8 bytes; a frame of any other length is a
    // fragment or noise, and a real slave does not answer what it cannot trust.
    if (request.size() != 8 || !modbus::hasValidCrc(request, 8))
        return std::nullopt;
    if (request == QByteArrayView(kAddressRequest, 8))
        return withCrc(bytesOf({0xFA, 0x25, 0x01, station}));
    if (quint8(request[0]) != station)
        return std::nullopt;

    switch (quint8(request[1])) {
    case 3:
    case 4:
        return readReply(request, registers);
    case 6:
        return writeReply(request, registers);
    default:
        return exceptionReply(station, quint8(request[1]), IllegalFunction);
    }
}

} // namespace sim
