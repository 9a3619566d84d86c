#include "frame.h"

#include <algorithm>

namespace modbus {

std::uint16_t crc16Modbus(QByteArrayView bytes)
{
    std::uint16_t c = 0xFFFF;
    for (char ch : bytes) {
        c ^= static_cast<std::uint8_t>(ch);
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? static_cast<std::uint16_t>((c >> 1) ^ 0xA001)
                        : static_cast<std::uint16_t>(c >> 1);
    }
    return c;
}

CrcBytes frameCrc(const Frame &frame, std::int16_t last)
{
    const int count = std::clamp<int>(last + 1, 0, int(frame.size()));
    const auto c = crc16Modbus(QByteArrayView(reinterpret_cast<const char *>(frame.data()), count));
    return {static_cast<std::uint8_t>(c & 0xFF), static_cast<std::uint8_t>(c >> 8)};
}

void sealFrame(Frame &frame)
{
    const CrcBytes crc = frameCrc(frame, 5);
    frame[6] = crc.low;
    frame[7] = crc.high;
}

Frame makeFrame(std::uint8_t station, std::uint8_t function, std::uint16_t address,
                std::uint16_t countOrValue)
{
    Frame f{station,
            function,
            static_cast<std::uint8_t>(address >> 8),
            static_cast<std::uint8_t>(address & 0xFF),
            static_cast<std::uint8_t>(countOrValue >> 8),
            static_cast<std::uint8_t>(countOrValue & 0xFF),
            0,
            0};
    sealFrame(f);
    return f;
}

QByteArray toBytes(const Frame &frame)
{
    return QByteArray(reinterpret_cast<const char *>(frame.data()), qsizetype(frame.size()));
}

QByteArray withCrc(QByteArray bytes)
{
    const std::uint16_t crc = crc16Modbus(bytes);
    bytes.append(static_cast<char>(crc & 0xFF));
    bytes.append(static_cast<char>(crc >> 8));
    return bytes;
}

QList<quint16> readReplyRegisters(QByteArrayView reply)
{
    QList<quint16> registers;
    if (reply.size() < 3)
        return registers;
    const auto byte = [&](qsizetype i) { return static_cast<quint8>(reply[i]); };
    const int lastIndex = byte(2) + 1;
    for (qsizetype i = 3; i <= lastIndex && i + 1 < reply.size(); i += 2)
        registers.append(static_cast<quint16>(byte(i) * 256 + byte(i + 1)));
    return registers;
}

bool hasValidCrc(QByteArrayView reply, qsizetype minLength)
{
    if (reply.size() < std::max<qsizetype>(minLength, 3))
        return false;
    const auto c = crc16Modbus(reply.first(reply.size() - 2));
    return static_cast<std::uint8_t>(reply[reply.size() - 2]) == (c & 0xFF)
           && static_cast<std::uint8_t>(reply[reply.size() - 1]) == (c >> 8);
}

} // namespace modbus
