#include "sim_logging.h"

Q_LOGGING_CATEGORY(lcSim, "co2.sim", QtWarningMsg)
