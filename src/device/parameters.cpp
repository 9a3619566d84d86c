#include "parameters.h"

#include "modbus/typed_number.h"

namespace {

constexpr std::uint16_t kFirstReadRegister = 0x0004;
constexpr std::uint16_t kFirstWriteRegister = 0x0A04;
constexpr std::uint8_t kWriteSingleRegister = 0x06;

} // namespace

modbus::Frame buildParameterReadFrame(int index, const ParameterReadTexts &texts)
{
    return modbus::makeFrame(modbus::byteRoundedDown(texts.station).value_or(0),
                             modbus::byteRoundedHalfEven(texts.function).value_or(0),
                             static_cast<std::uint16_t>(kFirstReadRegister + index), 1);
}

std::optional<quint16> parameterRegisterValue(int index, const QString &valueText)
{
    const std::optional<float> typed = modbus::singleValue(valueText);
    if (!typed || *typed < -65535.0f || *typed > 65535.0f)
        return std::nullopt;
    // Every step is stored back into a float, so that its result is rounded to single
    // precision before the next one: 0.1 for parameter 0 gives exactly 1000.
    float v = *typed;
    if (index == 0) {
        if (v > 5.0f)
            return std::nullopt;
        v = static_cast<float>(v * 10000.0f);
    }
    if (v < 0.0f)
        v = static_cast<float>(v + 65536.0f);
    const float r = modbus::roundHalfEven(v);
    // -0.3 for the offset becomes 65535.7 and rounds to 65536; -7 for parameter 0 stays
    // negative: neither fits the register.
    if (r < 0.0f || r > 65535.0f)
        return std::nullopt;
    return static_cast<quint16>(r);
}

ParameterWrite buildParameterWrite(int index, const QString &valueText, const QString &stationText)
{
    const std::optional<quint16> value = parameterRegisterValue(index, valueText);
    if (!value)
        return QStringLiteral("你输入的值有误!");
    const std::optional<std::uint8_t> station = modbus::byteRoundedDown(stationText);
    if (!station || *station == 0)
        return QStringLiteral("你输入的设备地址格式有误!");
    return modbus::makeFrame(*station, kWriteSingleRegister,
                             static_cast<std::uint16_t>(kFirstWriteRegister + index), *value);
}
