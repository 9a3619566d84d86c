#pragma once

// What co2ctl --help and COMMAND --help say beside the options QCommandLineParser lists.
// The README's co2ctl section says the same.

#include "command_line.h"

#include <QString>

namespace cli {

QString programDescription();
QString programEpilogue(); // examples and exit statuses, after the options

QString commandName(Command command);
QString commandSyntax(Command command);      // "[--interval MS] [--count N]"
QString commandDescription(Command command); // what it does and what its rows hold

} // namespace cli
