#pragma once

// What co2ctl --help and COMMAND --help say beside the options QCommandLineParser lists.
// docs/co2ctl.md says the same with more examples; co2ctl(1) is made from this and
// docs/man/co2ctl.h2m.

#include "command_line.h"

#include <QString>

namespace cli {

QString programDescription();
QString programEpilogue(); // examples and exit statuses, after the options

QString commandName(Command command);
QString commandSyntax(Command command);      // "[--interval MS] [--count N]"
QString commandDescription(Command command); // what it does and what its rows hold

} // namespace cli
