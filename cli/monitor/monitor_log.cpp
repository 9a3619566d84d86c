#include "monitor_log.h"

namespace monitor {

Q_LOGGING_CATEGORY(lcMqtt, "co2.mqtt", QtWarningMsg)
Q_LOGGING_CATEGORY(lcMetrics, "co2.metrics", QtWarningMsg)
Q_LOGGING_CATEGORY(lcMonitor, "co2.monitor", QtWarningMsg)

} // namespace monitor
