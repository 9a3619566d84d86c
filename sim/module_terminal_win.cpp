/*
 * Stands in for the terminal with a null result and a message.
 */
#include "module_terminal.h"

namespace sim {

std::unique_ptr<ModuleTerminal> makeModuleTerminal(const SimOptions &, SimulatedModules &,
                                                   QString *error)
{
    // Without error, the null result alone tells the caller.
    if (error)
        *error = QStringLiteral("a pseudo-terminal is Linux's: on Windows co2sim serves the "
                                "network forms only, each with --listen and no --link (for "
                                "example --listen rtu+tcp://127.0.0.1:5020)");
    return nullptr;
}

} // namespace sim
