#include "parameter_value.h"

#include "modbus/typed_number.h"

using namespace output;

namespace commands {

std::variant<quint16, ParameterValueRefusal> checkedParameterValue(module::Parameter parameter,
                                                                   const QString &valueText)
{
    const device::RegisterValue value = device::parameterRegisterValue(int(parameter), valueText);
    if (const auto *refusal = std::get_if<device::ParameterRefusal>(&value))
        return *refusal;
    // The window leaves the hint's lower bound to the operator; a script gets no second
    // look. The typed value is compared, as typed: 0.19999 is below, though it rounds to
    // register 2000.
    const double typed = double(*modbus::singleValue(valueText));
    if (parameter == module::Parameter::Coefficient && typed < module::kCoefficientHintMin)
        return CtlRefusal::CoefficientBelowHint;
    // The window writes any alarm up to 65535, and a negative one in two's complement; an
    // alarm the module would never reach, or wrap round to, is no value a script should set.
    if (parameter == module::Parameter::Alarm && (typed < 0 || typed > module::kAlarmHintMax))
        return CtlRefusal::AlarmOutsideHint;
    return std::get<quint16>(value);
}

QString refusalText(const ParameterValueRefusal &refusal, const QString &parameter,
                    const QString &value)
{
    return std::visit([&](auto r) { return output::refusalText(r, parameter, value); }, refusal);
}

std::optional<module::Parameter> parameterNamed(const QString &name)
{
    for (const module::Parameter p : module::kParameters) {
        if (name == QLatin1String(module::registerOf(p).name))
            return p;
    }
    return std::nullopt;
}

} // namespace commands
