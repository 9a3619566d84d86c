#pragma once

// What scan --save puts into comm.set: the port and rate of the modules found, so that the
// window and co2ctl open there next time. comm.set holds one COM number and one rate, so it
// is written only when every module found shares them; otherwise nothing is, and the reason
// says what to narrow. A pure function; the command writes the file.

#include "module_search.h"

#include "ports/comm_settings.h"

#include <QList>
#include <QString>

#include <variant>

namespace commands {

// The settings to save, or why nothing is saved. settingsDir is where a COMn link would go,
// for the advice when a module was found on a device path. A module found at rate 0 (a port
// whose far end sets the rate, a gateway) is saved with otherRate, the rate in use so far.
std::variant<ports::CommSettings, QString> commSetOfScan(const QList<FoundModule> &found,
                                                         bool stopped, const QString &settingsDir,
                                                         int otherRate = 9600);

} // namespace commands
