#pragma once

// The hexadecimal trace texts that the window shows for people who write their own
// software against the module.

#include "frame.h"

#include <QString>

namespace modbus {

// Two uppercase hexadecimal digits: 0x0A gives "0A".
QString formatHex(std::uint8_t byte);

// Send trace: each byte's two digits followed by one blank ("01 03 ... 09 ", 24 characters).
QString sendTrace(const Frame &frame);

// Receive trace: one blank before each byte's two digits (" 01 03 ...", 3 characters a byte).
QString receiveTrace(QByteArrayView reply);

} // namespace modbus
