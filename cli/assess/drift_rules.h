#pragma once

// Whether a sensor has drifted, from the floor its readings fall to when a room is empty.
//
//   minutes of readings -> each local day's low (the lowest 15-minute mean of a day whose
//   good readings cover 12 hours) -> the baseline (their median over the window)
//   -> deviation from the reference (outdoor air) -> ok, watch, calibrate or unknown
//
// Pure functions over values, tested with tables (tst_assess_rules).

#include "station_history.h"

#include <QList>
#include <QString>

#include <optional>

namespace assess {

// A good reading covers the time until the station's next row, but never more than this: a
// longer silence is a gap.
constexpr int kLongestStepMinutes = 10;
// A day counts when its good readings cover this much of it.
constexpr double kDayCoverageMinutes = 12 * 60;
// The span of the mean whose lowest value is the day's low.
constexpr int kLowWindowMinutes = 15;
// A mean counts towards the low when its readings cover this much of the span.
constexpr double kLowWindowCoverageMinutes = 10;
// Daily lows farther from their median than this, as a median absolute deviation, show no
// floor: a room that is aired to the outdoor level at night gives lows within a few tens of
// ppm of each other (the outdoor level and the sensor's noise), one that is not gives lows
// that wander with whoever stayed.
constexpr double kNoFloorSpreadPpm = 40;
// Fewer days with a low than this: too little to tell.
constexpr int kFewestDays = 3;

// The minutes each point covers: to the next row of the station, at most
// kLongestStepMinutes; the last one as much as the step before it. A row with an error
// covers nothing (0).
std::vector<double> coveredMinutes(const std::vector<MinutePoint> &points);

struct DailyLow
{
    qint64 day = 0;    // local, days since the epoch
    double ppm = 0;    // the lowest 15-minute mean
    qint64 minute = 0; // UTC minute the lowest mean begins at
    double coveredHours = 0;
};

// The lows of the local days firstDay..lastDay whose good readings cover 12 hours, in day
// order.
QList<DailyLow> dailyLows(const std::vector<MinutePoint> &points, qint64 firstDay, qint64 lastDay);

std::optional<double> median(QList<double> values);
// The median of the distances from the median.
std::optional<double> medianAbsoluteDeviation(const QList<double> &values);

enum class Verdict { Calibrate, Watch, Unknown, Ok };
QString verdictName(Verdict verdict);

// --tolerance: |deviation| up to ok is ok, up to watch is watch, beyond that calibrate.
struct Tolerance
{
    double ok = 50;
    double watch = 100;
};

struct DriftInput
{
    QList<double> lows; // the window's daily lows
    double reference = 420;
    Tolerance tolerance;
    bool neverEmpty = false; // the labels file says the room is occupied around the clock
};

struct Drift
{
    Verdict verdict = Verdict::Unknown;
    std::optional<double> baseline;  // the median of the lows, whenever there is one
    std::optional<double> deviation; // baseline - reference
    std::optional<double> spread;    // the lows' median absolute deviation
    QString reason;                  // why unknown
};

Drift assessDrift(const DriftInput &input);

} // namespace assess
