#pragma once

// The window's serial link in the log: ports opened, refused and failed, every request and
// reply in hex, and whether a reply was trusted. Off by default; switched on with
// QT_LOGGING_RULES="co2.link.debug=true".

#include <QLoggingCategory>

namespace comlink {

Q_DECLARE_LOGGING_CATEGORY(lcLink)

} // namespace comlink
