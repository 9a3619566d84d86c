#pragma once

// co2ctl monitor, from main(): the monitor (monitor/) where this build has it (Linux), else
// a clear refusal (monitor_entry_win.cpp: no MQTT client is built for Windows here).

#include "command_line.h"

namespace ports {
class ComMapping;
}

namespace output {
class Console;
}

namespace cli {

class StopRequest;

int runMonitorCommand(const Invocation &inv, output::Console &console, StopRequest &stop,
                      const ports::ComMapping &mapping);

} // namespace cli
