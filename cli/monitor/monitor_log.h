#pragma once

// The monitor's logging categories, off below warnings unless switched on:
//   QT_LOGGING_RULES="co2.mqtt.debug=true;co2.monitor.debug=true"

#include <QLoggingCategory>

namespace monitor {

Q_DECLARE_LOGGING_CATEGORY(lcMqtt)
Q_DECLARE_LOGGING_CATEGORY(lcMetrics)
Q_DECLARE_LOGGING_CATEGORY(lcMonitor)

} // namespace monitor
