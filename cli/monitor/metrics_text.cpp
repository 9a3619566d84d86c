/*
 * Turns a snapshot of the monitor's figures into Prometheus text, and sorts exchange outcomes and
 * times into the counts that the snapshot carries. metricsText goes through the metric families in
 * turn, writing a family's HELP and TYPE lines and then its samples for the buses or stations. A
 * reading that is missing gives no sample. ExchangeTimes::add counts a time in one range, and the
 * running totals that a histogram needs are made when the text is written.
 */
#include "metrics_text.h"

#include <cmath>

namespace monitor {

namespace {

// A label value with \, " and newlines escaped as the format wants.
QByteArray labelValue(const QString &text)
{
    QByteArray v = text.toUtf8();
    // Backslashes go first, or those added for quotes and newlines would be doubled in turn.
    v.replace('\\', "\\\\").replace('"', "\\\"").replace('\n', "\\n");
    return v;
}

QByteArray number(double v)
{
    // Qt writes these as nan and inf; the format spells them NaN, +Inf and -Inf.
    if (std::isnan(v))
        return "NaN";
    if (std::isinf(v))
        return v > 0 ? "+Inf" : "-Inf";
    // Fifteen digits keep a timestamp's milliseconds, as in 1700000000.123, and 'g' drops needless
    // zeros: 1.0 becomes 1.
    return QByteArray::number(v, 'g', 15);
}

// Appends to one growing text. The caller must write a family's header before its samples and keep
// those samples together, as the format wants. Labels come already escaped and joined, without
// braces.
class Writer
{
public:
    QByteArray text;

    void family(const char *name, const char *type, const char *help)
    {
        text += QByteArray("# HELP ") + name + ' ' + help + '\n';
        text += QByteArray("# TYPE ") + name + ' ' + type + '\n';
    }
    void sample(const QByteArray &name, const QByteArray &labels, const QByteArray &value)
    {
        text += name;
        if (!labels.isEmpty())
            text += '{' + labels + '}';
        text += ' ' + value + '\n';
    }
};

QByteArray stationLabels(const StationFigures &s)
{
    return "bus=\"" + labelValue(s.bus) + "\",station=\"" + QByteArray::number(s.station) + '"';
}

QByteArray busLabel(const QString &bus)
{
    return "bus=\"" + labelValue(bus) + '"';
}

} // namespace

const char *resultLabel(ExchangeResult result)
{
    // In the order of ExchangeResult, whose value is the index. A new result needs its label here
    // and a higher kExchangeResultCount, or the lookup runs past the end.
    static const char *const labels[]
        = {"ok", "timeout", "crc", "exception", "malformed", "disconnected"};
    return labels[int(result)];
}

ExchangeResult resultOf(const std::optional<modbus::ExchangeError> &error)
{
    if (!error)
        return ExchangeResult::Ok;
    switch (error->kind) {
    case modbus::ExchangeError::Kind::Timeout:
        return ExchangeResult::Timeout;
    case modbus::ExchangeError::Kind::Crc:
        return ExchangeResult::Crc;
    case modbus::ExchangeError::Kind::Exception:
        return ExchangeResult::Exception;
    case modbus::ExchangeError::Kind::Malformed:
        return ExchangeResult::Malformed;
    case modbus::ExchangeError::Kind::Disconnected:
        // Leaves the switch for the return below it, so that the function returns a result on
        // every path.
        break;
    }
    return ExchangeResult::Disconnected;
}

// Counts the time in the first range whose upper bound it does not exceed: 0.03 s goes to the
// fourth, up to 0.05. A time over 5 s fits none and shows in count and sumSeconds alone.
void ExchangeTimes::add(double seconds)
{
    for (std::size_t i = 0; i < kExchangeBounds.size(); ++i) {
        if (seconds <= kExchangeBounds[i]) {
            ++buckets[i];
            break;
        }
    }
    ++count;
    sumSeconds += seconds;
}

QByteArray metricsText(const Figures &figures)
{
    Writer w;
    w.family("co2tool_build_info", "gauge", "The monitor's version; always 1.");
    w.sample("co2tool_build_info", "version=\"" + labelValue(figures.version) + '"', "1");
    // A monitor without a broker has no such series, so that an alert on it stays quiet.
    if (figures.mqttConnected) {
        w.family("co2tool_mqtt_connected", "gauge",
                 "1 while the monitor is connected to its MQTT broker.");
        w.sample("co2tool_mqtt_connected", {}, *figures.mqttConnected ? "1" : "0");
    }

    w.family("co2tool_bus_line_open", "gauge",
             "1 while the bus's line (port or connection) is open.");
    for (const BusFigures &b : figures.buses)
        w.sample("co2tool_bus_line_open", busLabel(b.name), b.lineOpen ? "1" : "0");

    w.family("co2tool_station_info", "gauge",
             "A polled station, with its room when its bus's labels file names one; always 1.");
    for (const StationFigures &s : figures.stations) {
        QByteArray labels = stationLabels(s);
        if (!s.room.isEmpty())
            labels += ",room=\"" + labelValue(s.room) + '"';
        w.sample("co2tool_station_info", labels, "1");
    }

    w.family("co2tool_up", "gauge", "1 when the station answered in its bus's last round.");
    for (const StationFigures &s : figures.stations)
        w.sample("co2tool_up", stationLabels(s), s.up ? "1" : "0");

    // One gauge per measured quantity. scale takes the reading to the metric's unit: a humidity of
    // 45 times 0.01 is written as 0.45.
    struct Value
    {
        const char *name;
        const char *help;
        module::Quantity quantity;
        double scale;
    };
    static const Value values[] = {
        {"co2tool_co2_ppm", "The CO2 concentration of the last good reading, in ppm.",
         module::Quantity::Co2, 1.0},
        {"co2tool_temperature_celsius", "The temperature of the last good reading, in °C.",
         module::Quantity::Temperature, 1.0},
        {"co2tool_relative_humidity_ratio",
         "The relative humidity of the last good reading, from 0 to 1.", module::Quantity::Humidity,
         0.01},
        {"co2tool_illuminance_lux", "The illuminance of the last good reading, in lux.",
         module::Quantity::Illuminance, 1.0},
    };
    for (const Value &v : values) {
        w.family(v.name, "gauge", v.help);
        for (const StationFigures &s : figures.stations) {
            if (!s.last)
                continue;
            // A reading may lack a quantity; the station then has no sample in this family.
            if (const auto value = s.last->valueOf(v.quantity))
                w.sample(v.name, stationLabels(s), number(*value * v.scale));
        }
    }
    w.family("co2tool_last_reading_timestamp_seconds", "gauge",
             "When the station's last good reading came, in seconds since the epoch.");
    for (const StationFigures &s : figures.stations) {
        if (s.last)
            w.sample("co2tool_last_reading_timestamp_seconds", stationLabels(s),
                     number(double(s.lastReadingMs) / 1000.0));
    }

    w.family("co2tool_exchanges_total", "counter",
             "Exchanges with the station, by result: ok, timeout, crc, exception, malformed, "
             "disconnected.");
    for (const StationFigures &s : figures.stations) {
        // Zero counts are written too, so that a series is there before its first event and the
        // first increase can be seen.
        for (int r = 0; r < kExchangeResultCount; ++r)
            w.sample("co2tool_exchanges_total",
                     stationLabels(s) + ",result=\"" + resultLabel(ExchangeResult(r)) + '"',
                     QByteArray::number(s.exchanges[std::size_t(r)]));
    }

    w.family("co2tool_exchange_duration_seconds", "histogram",
             "The time from a request's start to its outcome, retries included, per bus.");
    for (const BusFigures &b : figures.buses) {
        // Buckets of 2, 1 and 0 are written as 2, 3 and 3, since a histogram's bucket counts
        // everything up to its bound.
        quint64 cumulative = 0;
        for (std::size_t i = 0; i < kExchangeBounds.size(); ++i) {
            cumulative += b.times.buckets[i];
            w.sample("co2tool_exchange_duration_seconds_bucket",
                     busLabel(b.name) + ",le=\"" + number(kExchangeBounds[i]) + '"',
                     QByteArray::number(cumulative));
        }
        // Taken from count, not from cumulative, so that times over the last bound are included
        // and the figure equals _count.
        w.sample("co2tool_exchange_duration_seconds_bucket", busLabel(b.name) + ",le=\"+Inf\"",
                 QByteArray::number(b.times.count));
        w.sample("co2tool_exchange_duration_seconds_sum", busLabel(b.name),
                 number(b.times.sumSeconds));
        w.sample("co2tool_exchange_duration_seconds_count", busLabel(b.name),
                 QByteArray::number(b.times.count));
    }
    return w.text;
}

} // namespace monitor
