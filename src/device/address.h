#pragma once

// Reading the module's bus address, which is set with switches inside the module.
//
// The request is fixed and goes to station 250 (FA 25 02 00 00 01 99 FE) whatever the
// station field holds: it is how an operator finds a module whose address is unknown.
// The answer carries the address in its byte 3; it is taken to end in a CRC, which is not
// checked, and nothing but byte 3 is looked at.

#include "modbus/frame.h"

#include <QByteArray>
#include <QString>

#include <optional>

modbus::Frame addressRequestFrame();

// The receive event for the answer comes at 6 bytes.
inline constexpr qint16 kAddressReplyLen = 6;

// Byte 3 of the answer as decimal text ("5", "250"); nothing when the answer is shorter
// than four bytes. The value is not checked against any range: 0 shows as "0".
std::optional<QString> DecodeAddress(const QByteArray &answer);
