#pragma once

// The 8-byte Modbus RTU request frame and its CRC-16.
//
// Every request the tool sends is exactly eight bytes: station, function, four payload
// bytes and the CRC-16/MODBUS of bytes 0-5, low-order byte first on the wire.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <array>
#include <cstdint>

namespace modbus {

using Frame = std::array<std::uint8_t, 8>;

// The two bytes of a frame's CRC-16, in the order they go on the wire: the low-order byte
// first (frame index 6), then the high-order byte (index 7).
struct CrcBytes
{
    std::uint8_t low = 0xFF;
    std::uint8_t high = 0xFF;
};

// CRC-16/MODBUS (reflected 0xA001, initial 0xFFFF, no final XOR) over any bytes.
std::uint16_t crc16Modbus(QByteArrayView bytes);

// The CRC of frame[0..last]. last below 0 covers no byte (both bytes 0xFF); it is capped at 7.
CrcBytes frameCrc(const Frame &frame, std::int16_t last);

// Puts the CRC of bytes 0-5 into bytes 6 and 7, as every command does before sending.
void sealFrame(Frame &frame);

// A register read or write: station, function, then two 16-bit fields high byte first.
Frame makeFrame(std::uint8_t station, std::uint8_t function, std::uint16_t address,
                std::uint16_t countOrValue);

QByteArray toBytes(const Frame &frame);

// bytes followed by their CRC-16/MODBUS, low-order byte first: a frame of any length as it
// goes on the wire.
QByteArray withCrc(QByteArray bytes);

// The length of a normal reply to a read of count registers: station, function, byte
// count, two bytes a register, two CRC bytes.
inline qint16 readReplyLength(std::uint8_t count)
{
    return static_cast<qint16>(2 * count + 5);
}

// The registers of a read reply (station, function, byte count, two bytes a register, CRC),
// as far as its byte count reaches and both bytes of a register arrived: never read past
// the bytes given. A byte count of 0 or 1 gives none.
QList<quint16> readReplyRegisters(QByteArrayView reply);

// The 16-bit field of a request at index at and at + 1, high byte first: the register
// address of a read or write at 2, its count or value at 4.
inline quint16 requestField(const Frame &frame, int at)
{
    return static_cast<quint16>(frame[at] << 8 | frame[at + 1]);
}

// True when the reply is at least minLength long and its last two bytes are the
// CRC-16 of the bytes before them, low-order byte first.
bool hasValidCrc(QByteArrayView reply, qsizetype minLength);

} // namespace modbus
