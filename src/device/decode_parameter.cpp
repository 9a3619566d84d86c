#include "decode_parameter.h"

QString parameterText(int paramIndex, quint16 value)
{
    if (paramIndex == 0) {
        // Exact in integers: no floating-point division that could print 0.99999.
        return QStringLiteral("%1.%2")
            .arg(value / 10000)
            .arg(value % 10000, 4, 10, QLatin1Char('0'));
    }
    return QString::number(value);
}

std::optional<QString> DecodeParameter(const QByteArray &reply, int paramIndex)
{
    if (reply.size() < 5 || paramIndex < 0 || paramIndex > 2)
        return std::nullopt;
    const auto byte = [&](qsizetype i) { return static_cast<quint8>(reply[i]); };
    return parameterText(paramIndex, static_cast<quint16>(byte(3) * 256 + byte(4)));
}
