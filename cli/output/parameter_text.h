#pragma once

// A calibration parameter's value as co2ctl prints it beside its register. The offset is a
// signed quantity that the module keeps in two's complement: register 65516 is an offset of
// -20, and a negative offset written with param set must read back as what was typed. The
// coefficient is its register / 10000, the alarm the register. (The window shows the offset's
// register unsigned, as it always has; this is co2ctl's reading of it.)

#include "module/registers.h"

#include <QString>

namespace output {

QString parameterValueText(module::Parameter parameter, quint16 raw);

} // namespace output
