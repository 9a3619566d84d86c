/*
 * Hands the parsed options and the caller's objects to the monitor and passes its exit code back
 * unchanged.
 */
#include "monitor_entry.h"

#include "monitor/monitor_service.h"

#include "ports/com_mapping.h"

namespace cli {

int runMonitorCommand(const Invocation &inv, output::Console &console, StopRequest &stop,
                      const ports::ComMapping &mapping)
{
    return monitor::runMonitor(inv.configFile, inv.checkOnly, inv.probe, console, stop, mapping);
}

} // namespace cli
