#pragma once

// What param set writes, or why it refuses before anything is sent: the window's rules
// (parameterRegisterValue) and co2ctl's two of its own, a coefficient below the range the
// module is made for and more than one station.

#include "cli_messages.h"

#include "device/parameters.h"
#include "module/registers.h"

#include <variant>

using ParameterValueRefusal = std::variant<ParameterRefusal, CtlRefusal>;

std::variant<quint16, ParameterValueRefusal>
checkedParameterValue(module::Parameter parameter, const QString &valueText, int stationCount);

QString refusalText(const ParameterValueRefusal &refusal, const QString &parameter,
                    const QString &value);
