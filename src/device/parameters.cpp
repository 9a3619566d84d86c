#include "parameters.h"

#include "modbus/typed_number.h"
#include "module/registers.h"

namespace device {

namespace {

const module::RegisterInfo &registerOfIndex(int index)
{
    return module::registerOf(module::Parameter(index));
}

} // namespace

modbus::Frame buildParameterReadFrame(int index, const ParameterReadTexts &texts)
{
    return modbus::makeFrame(modbus::byteRoundedDown(texts.station).value_or(0),
                             modbus::byteRoundedHalfEven(texts.function).value_or(0),
                             registerOfIndex(index).address, 1);
}

RegisterValue parameterRegisterValue(int index, const QString &valueText)
{
    const std::optional<float> typed = modbus::singleValue(valueText);
    if (!typed)
        return ParameterRefusal::NotANumber;
    if (*typed < -module::kTypedValueLimit || *typed > module::kTypedValueLimit)
        return ParameterRefusal::OutOfRange;
    // Every step is stored back into a float, so that its result is rounded to single
    // precision before the next one: 0.1 for parameter 0 gives exactly 1000.
    const module::RegisterInfo &reg = registerOfIndex(index);
    float v = *typed;
    if (index == int(module::Parameter::Coefficient)) {
        if (v > module::kCoefficientMax)
            return ParameterRefusal::AboveCoefficientMax;
        v = static_cast<float>(v * float(module::scaleOf(reg)));
    }
    if (v < 0.0f)
        v = static_cast<float>(v + 65536.0f);
    const float r = modbus::roundHalfEven(v);
    // -0.3 for the offset becomes 65535.7 and rounds to 65536; -7 for parameter 0 stays
    // negative: neither fits the register.
    if (r < 0.0f || r > 65535.0f)
        return ParameterRefusal::RegisterOutOfRange;
    return static_cast<quint16>(r);
}

modbus::Frame parameterWriteFrame(int index, quint8 station, quint16 value)
{
    return modbus::makeFrame(station, module::kWriteSingleRegister,
                             *registerOfIndex(index).writeAddress, value);
}

ParameterWrite buildParameterWrite(int index, const QString &valueText, const QString &stationText)
{
    const RegisterValue value = parameterRegisterValue(index, valueText);
    if (const auto *refusal = std::get_if<ParameterRefusal>(&value))
        return *refusal;
    const std::optional<std::uint8_t> station = modbus::byteRoundedDown(stationText);
    if (!station || *station == 0)
        return ParameterRefusal::Station;
    return parameterWriteFrame(index, *station, std::get<quint16>(value));
}

} // namespace device
