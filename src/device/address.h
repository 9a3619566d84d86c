#pragma once

// Reading the module's bus address, which is set with switches inside the module.
//
// The request is fixed (module/registers.h) and goes to station 250 whatever the station
// field holds: it is how an operator finds a module whose address is unknown. The window
// takes the address from byte 3 of the answer; the answer is taken to end in a CRC, which
// the window does not check, and nothing but byte 3 is looked at.

#include "modbus/frame.h"

#include <QByteArray>
#include <QString>

#include <optional>

modbus::Frame addressRequestFrame();

// Byte 3 of the answer as decimal text ("5", "250"); nothing when the answer is shorter
// than four bytes. The value is not checked against any range: 0 shows as "0".
std::optional<QString> DecodeAddress(const QByteArray &answer);
