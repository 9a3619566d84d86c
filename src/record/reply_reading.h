#pragma once

// What a measurement reply gives as a reading: its values by register meaning, or why it
// gives none. The window's recording writes one such reading for every reply it takes.

#include "modbus/frame.h"
#include "reading.h"

namespace record {

// The reading of reply, the answer to the read request in request, received at time on
// port. The values come by register meaning from the request's start register, whatever
// registers the reply holds (register 0 is CO2 wherever it lies in the reply). The error is
//   crc        when the reply's last two bytes are not the CRC of the bytes before them;
//   malformed  when it is shorter than a full answer, or its CRC is right but its station,
//              function, byte count or length is not that of the answer to request.
// A malformed reply keeps the values it carries in measurement (the window shows them, by
// its own rule), though a row of it leaves them empty.
Reading readingOfReply(const QByteArray &reply, const modbus::Frame &request, const QDateTime &time,
                       const QString &port);

} // namespace record
