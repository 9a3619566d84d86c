#pragma once

// The monitor's figures and their Prometheus text (exposition format 0.0.4). Names follow
// Prometheus's practice: a co2tool_ prefix, base units in the name (_celsius, _seconds,
// _ratio from 0 to 1), counters ending in _total; labels bus and station.
//
// A station's room (its label in its bus's labels file, as it is written there) is on one
// series of its own, co2tool_station_info{bus,station,room} 1, which queries join on
// (group_left): a room renamed then changes that series alone, and every other series of
// the station, with the alerts' timers on them, goes on unbroken.
//
// A station that never answered has co2tool_up 0 and no value series, rather than zeros
// that a graph would take for readings.

#include "modbus/exchange_error.h"
#include "module/measurement.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace monitor {

// An exchange's result as the counter's label names it.
enum class ExchangeResult { Ok, Timeout, Crc, Exception, Malformed, Disconnected };
inline constexpr int kExchangeResultCount = 6;
const char *resultLabel(ExchangeResult result);
ExchangeResult resultOf(const std::optional<modbus::ExchangeError> &error);

// The bounds of the exchange-time histogram, in seconds: from a quick reply on a local
// line to a time-out with retries through a slow gateway.
inline constexpr std::array<double, 10> kExchangeBounds{0.005, 0.01, 0.025, 0.05, 0.1,
                                                        0.25,  0.5,  1.0,   2.5,  5.0};

struct ExchangeTimes
{
    std::array<quint64, kExchangeBounds.size()> buckets{}; // not cumulative: each its own range
    quint64 count = 0;
    double sumSeconds = 0;

    void add(double seconds);
};

struct StationFigures
{
    QString bus;
    int station = 0;
    QString room;    // empty: none
    bool up = false; // the last round brought a good reading
    std::optional<module::Measurement> last;
    qint64 lastReadingMs = 0; // since the epoch, of the last good reading
    std::array<quint64, kExchangeResultCount> exchanges{};
};

struct BusFigures
{
    QString name;
    bool lineOpen = false;
    ExchangeTimes times;
};

struct Figures
{
    QString version;
    std::optional<bool> mqttConnected; // none: no broker configured, and no such series
    QList<BusFigures> buses;
    QList<StationFigures> stations;
};

QByteArray metricsText(const Figures &figures);

// Prometheus's content type for this format.
inline constexpr char kMetricsContentType[] = "text/plain; version=0.0.4; charset=utf-8";

} // namespace monitor
