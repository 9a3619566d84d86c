#pragma once

// What param set writes, or why it refuses before anything is sent: the window's rules
// (parameterRegisterValue) and co2ctl's own: a coefficient below, or an alarm outside, the
// range the module is made for.

#include "output/cli_messages.h"

#include "device/parameters.h"
#include "module/registers.h"

#include <optional>
#include <variant>

namespace commands {

using ParameterValueRefusal = std::variant<device::ParameterRefusal, output::CtlRefusal>;

std::variant<quint16, ParameterValueRefusal> checkedParameterValue(module::Parameter parameter,
                                                                   const QString &valueText);

// A parameter by the name co2ctl gives it: coefficient, offset or alarm.
std::optional<module::Parameter> parameterNamed(const QString &name);

QString refusalText(const ParameterValueRefusal &refusal, const QString &parameter,
                    const QString &value);

} // namespace commands
