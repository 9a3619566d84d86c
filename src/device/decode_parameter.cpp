#include "decode_parameter.h"

#include "module/measurement.h"

namespace device {

QString parameterText(int paramIndex, quint16 value)
{
    return module::scaledText(module::registerOf(module::Parameter(paramIndex)), value);
}

std::optional<QString> decodeParameter(const QByteArray &reply, int paramIndex)
{
    if (reply.size() < 5 || paramIndex < 0 || paramIndex >= module::kParameterCount)
        return std::nullopt;
    const auto byte = [&](qsizetype i) { return static_cast<quint8>(reply[i]); };
    return parameterText(paramIndex, static_cast<quint16>(byte(3) * 256 + byte(4)));
}

} // namespace device
