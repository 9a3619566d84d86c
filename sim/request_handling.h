#pragma once

// What the module answers to one request frame: a pure function over bytes, so that every
// case can be checked with a table.
//
//   read (function 3 or 4) of registers 0-6     -> station, function, 2n, values, CRC
//   write (function 6) to 0x0A04-0x0A06          -> sets register 4-6, echoes the request
//   the address request FA 25 02 00 00 01 99 FE -> FA 25 01 <station> CRC, at any station
//   anything else for this station               -> an exception reply (01, 02 or 03)
//   a bad CRC, a frame that is not 8 bytes, another station -> silence

#include "register_map.h"

#include <QByteArray>

#include <optional>

namespace sim {

// The fixed request with which an operator finds a module whose address is unknown.
inline constexpr char kAddressRequest[] = "\xFA\x25\x02\x00\x00\x01\x99\xFE";

// Function 6 writes the calibration parameters, registers 4-6, at 0x0A04-0x0A06. This
// handler keeps its own knowledge of the module's requests rather than the description the
// tool builds on: a peer written apart catches what a shared mistake would hide.
inline constexpr quint16 kParameterWriteBase = 0x0A00;
inline constexpr quint16 kFirstParameterRegister = 4;
inline constexpr quint16 kLastParameterRegister = 6;

// The reply to send, or nothing when the module stays silent. A write changes registers.
std::optional<QByteArray> answerRequest(QByteArrayView request, RegisterMap &registers,
                                        quint8 station);

} // namespace sim
