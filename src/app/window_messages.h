#pragma once

// The window's messages for what the rules refuse, in the window's own words. The rules
// (measure/, device/) say what was refused; this is the one place that says it in Chinese.

#include "device/parameters.h"
#include "measure/polling.h"
#include "measure/query.h"

#include <QString>

namespace app {

QString windowMessage(measure::QueryRefusal refusal);
QString windowMessage(measure::PeriodRefusal refusal);
QString windowMessage(device::ParameterRefusal refusal);

// A read command found the port closed.
inline const char16_t kPortClosedMessage[] = u"打开串口出错，请确定串口是否已被占用";

} // namespace app
