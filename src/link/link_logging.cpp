#include "link_logging.h"

Q_LOGGING_CATEGORY(lcLink, "co2.link", QtWarningMsg)
