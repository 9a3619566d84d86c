#include "hex_text.h"

namespace modbus {

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

// The traces are built on every exchange, twenty times a second while polling: two digits
// straight from a table rather than through QString::arg's number formatting.
void appendHex(QString &text, std::uint8_t byte)
{
    text += QLatin1Char(kDigits[byte >> 4]);
    text += QLatin1Char(kDigits[byte & 0x0F]);
}

} // namespace

QString formatHex(std::uint8_t byte)
{
    QString text;
    appendHex(text, byte);
    return text;
}

QString sendTrace(const Frame &frame)
{
    QString text;
    text.reserve(3 * int(frame.size()));
    for (std::uint8_t b : frame) {
        appendHex(text, b);
        text += QLatin1Char(' ');
    }
    return text;
}

QString receiveTrace(QByteArrayView reply)
{
    QString text;
    text.reserve(3 * reply.size());
    for (char b : reply) {
        text += QLatin1Char(' ');
        appendHex(text, static_cast<std::uint8_t>(b));
    }
    return text;
}

} // namespace modbus
