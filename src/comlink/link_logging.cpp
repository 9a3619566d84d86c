/*
 * Defines the link's log category, enabled by default from warnings upwards.
 */
#include "link_logging.h"

namespace comlink {

Q_LOGGING_CATEGORY(lcLink, "co2.link", QtWarningMsg)

} // namespace comlink
