#pragma once

#include <QLoggingCategory>

namespace bus {
Q_DECLARE_LOGGING_CATEGORY(lcBus)
}
