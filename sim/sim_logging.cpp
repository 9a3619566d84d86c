#include "sim_logging.h"

namespace sim {

Q_LOGGING_CATEGORY(lcSim, "co2.sim", QtWarningMsg)

} // namespace sim
