#pragma once

// co2ctl's words: what a refused value, a failed exchange or a module's exception means,
// in English, one line each. The rules that decide stay below (device/, exchange.h);
// only their wording lives here, as the window keeps its Chinese wording in src/app/.

#include "device/parameters.h"
#include "exchange/exchange.h"

#include <QString>

namespace output {

// What co2ctl refuses beyond the window's rules.
enum class CtlRefusal {
    CoefficientBelowHint, // below the 0.2000 the module's documentation gives
    AlarmOutsideHint,     // outside the 0-1400 ppm the module's documentation gives
};

QString refusalText(device::ParameterRefusal refusal, const QString &parameter,
                    const QString &value);
QString refusalText(CtlRefusal refusal, const QString &parameter, const QString &value);

// The standard names of Modbus exception codes ("illegal data address"), or an empty text.
QString exceptionName(int code);

// Why an exchange gave no answer: "no reply within 300 ms", "a reply with a wrong CRC",
// "exception 2 (illegal data address)", ...
QString failureText(const exchange::Outcome &outcome, int timeoutMs);

} // namespace output
