#pragma once

// The byte lines' log: opens, connects, drops, negotiations. Off unless switched on with
// QT_LOGGING_RULES="co2.line.debug=true".

#include <QLoggingCategory>

namespace line {
Q_DECLARE_LOGGING_CATEGORY(lcLine)
}
