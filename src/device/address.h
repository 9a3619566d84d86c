#pragma once

// Reading the module's bus address, which is set with switches inside the module.
//
// The request is fixed (module/registers.h) and goes to station 250 whatever the station
// field holds: it is how an operator finds a module whose address is unknown. The window
// takes the address from byte 3 of the answer, and only when the answer ends in its CRC:
// every module on a bus answers the request at once, and their answers collide into bytes
// whose fourth is no one's address (often 0, the broadcast, which nothing answers).

#include "modbus/frame.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace device {

modbus::Frame addressRequestFrame();

// Byte 3 of the answer as decimal text ("5", "250"); nothing when the answer is shorter
// than its six bytes or the fifth and sixth are not the CRC of the four before. The value is not checked
// against any range: 0 in a sound answer shows as "0".
std::optional<QString> decodeAddress(const QByteArray &answer);

} // namespace device
