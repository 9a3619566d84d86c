#pragma once

// What co2ctl --help and COMMAND --help say beside the options QCommandLineParser lists.
// docs/co2ctl.md says the same with more examples; co2ctl(1) is made from this and
// docs/man/co2ctl.h2m.

#include "command_line.h"

#include "ports/com_mapping.h"

#include <QString>

namespace cli {

// The texts are the system's, ports::portSystem(): a Windows user reads COM names, Windows'
// checks and keys, ^ to continue a line, and nothing of what only Linux has.
QString programDescription(ports::PortSystem system = ports::portSystem());
// Examples and exit statuses, after the options.
QString programEpilogue(ports::PortSystem system = ports::portSystem());

QString commandName(Command command);
QString commandSyntax(Command command);      // "[--interval MS] [--count N]"
// What it does and what its rows hold.
QString commandDescription(Command command, ports::PortSystem system = ports::portSystem());

} // namespace cli
