/*
 * Supplies the terminal as a ModuleSimulator; error is left alone, since failures surface in
 * start().
 */
#include "module_simulator.h"

namespace sim {

std::unique_ptr<ModuleTerminal> makeModuleTerminal(const SimOptions &options,
                                                   SimulatedModules &modules, QString *)
{
    return std::make_unique<ModuleSimulator>(options, modules);
}

} // namespace sim
