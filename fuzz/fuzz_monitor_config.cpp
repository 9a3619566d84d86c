// Any bytes as the monitor's configuration file: the reader either gives a configuration
// that holds (every bus with a port and stations) or mistakes that each name a line of the
// file, and never reads past what is there.

#include "monitor/monitor_config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView text(reinterpret_cast<const char *>(data), qsizetype(size));
    const monitor::ConfigReading reading = monitor::readConfig(text, QStringLiteral("fuzz"));
    const qsizetype lines = text.count('\n') + 1;
    for (const monitor::ConfigError &e : reading.errors) {
        if (e.line < 0 || e.line > lines || e.message.isEmpty())
            __builtin_trap();
        Q_UNUSED(monitor::errorText(QStringLiteral("f.ini"), e));
    }
    if (reading.errors.isEmpty()) {
        if (reading.config.buses.isEmpty())
            __builtin_trap();
        for (const monitor::BusConfig &b : reading.config.buses) {
            if (b.port.isEmpty() || b.stations.isEmpty())
                __builtin_trap();
        }
        // Each port as written, as a path or address would be taken.
        const monitor::TargetOf asWritten = [](const QString &port) {
            return exchange::PortTarget{port, port, {}};
        };
        Q_UNUSED(monitor::sharedPorts(reading.config, asWritten));
        Q_UNUSED(monitor::describeConfig(reading.config, asWritten));
    }
    return 0;
}
