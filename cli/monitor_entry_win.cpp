#include "monitor_entry.h"

#include "output/console.h"

namespace cli {

// The monitor serves a building around the clock from a Linux server (the Debian package, its
// systemd unit); its MQTT client, libmosquitto, is not built for Windows here.
int runMonitorCommand(const Invocation &, output::Console &console, StopRequest &,
                      const ports::ComMapping &)
{
    console.error(QStringLiteral("monitor: not in the Windows co2ctl: the monitor runs on a "
                                 "Linux server (the Debian package co2tool); every other "
                                 "command works here"));
    return 2;
}

} // namespace cli
