#pragma once

// The text a parameter field shows for the register value a read brought back.

#include <QByteArray>
#include <QString>

#include <optional>

namespace device {

// Parameter 0 shows value / 10000 with four decimals ("1.0000", "6.5535"); parameters 1
// and 2 show the register unsigned in decimal ("65531", not -5).
QString parameterText(int paramIndex, quint16 value);

// The text for the field of paramIndex from a read reply (value in bytes 3 and 4, high
// first); nothing when the reply does not reach byte 4 or paramIndex is not 0-2. Station,
// function, count and CRC are the serial link's concern, not looked at here.
std::optional<QString> decodeParameter(const QByteArray &reply, int paramIndex);

} // namespace device
