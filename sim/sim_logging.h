#pragma once

#include <QLoggingCategory>

namespace sim {

// co2sim's own diagnostics (connections, negotiations, broken frames), off unless
// QT_LOGGING_RULES="co2.sim.debug=true" asks for them.
Q_DECLARE_LOGGING_CATEGORY(lcSim)

} // namespace sim
