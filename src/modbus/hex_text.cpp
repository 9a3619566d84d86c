#include "hex_text.h"

namespace modbus {

QString FormatHex(std::uint8_t bb)
{
    return QStringLiteral("%1").arg(bb, 2, 16, QLatin1Char('0')).toUpper();
}

QString sendTrace(const Frame &frame)
{
    QString text;
    text.reserve(3 * int(frame.size()));
    for (std::uint8_t b : frame)
        text += FormatHex(b) + QLatin1Char(' ');
    return text;
}

QString receiveTrace(QByteArrayView reply)
{
    QString text;
    text.reserve(3 * reply.size());
    for (char b : reply)
        text += QLatin1Char(' ') + FormatHex(static_cast<std::uint8_t>(b));
    return text;
}

} // namespace modbus
