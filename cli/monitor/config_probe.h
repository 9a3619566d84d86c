#pragma once

// co2ctl monitor --check --probe: beyond the file, what the monitor would reach. It connects
// to the broker (as CLIENT_ID-probe, with no last will, publishing nothing, so that a monitor
// running on the same broker is not put out), tries the metrics address, opens each bus once
// and reads each of its stations once, the buses side by side. A line for each on stdout.
//
// A monitor that runs already (its /metrics answers on the address) holds the buses: a port
// it holds, or a serial server whose one client slot it takes, is said to be its, with how
// to stop it, rather than blamed on the port or the module.
//
// The exit status: 0 when everything answered, 1 when a station was silent, 3 when the
// broker, the metrics address or a bus's port could not be reached.

#include "monitor_config.h"

namespace ports {
class ComMapping;
}
namespace cli {
class StopRequest;
}
namespace output {
class Console;
}

namespace monitor {

int probeConfig(const Config &config, const QByteArray &password, const ports::ComMapping &mapping,
                output::Console &console, cli::StopRequest &stop);

} // namespace monitor
