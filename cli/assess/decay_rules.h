#pragma once

// How well a room is ventilated, by the tracer-gas decay method with the occupants' own CO2
// as the tracer: once people leave, the excess over the floor falls as exp(-n t), n the air
// changes an hour. The excess is taken above the station's own baseline, so that a sensor
// that reads high by a constant still gives its room's true rate.
//
//   minutes of readings, baseline -> the falls that start 200 ppm or more above it -> a
//   straight line through ln(excess) over time for each -> the clean ones -> their rates
//
// Pure functions over values, tested with tables (tst_assess_rules).

#include "station_history.h"

#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace assess {

// A fall counts when it starts this far above the baseline.
constexpr double kDecayRisePpm = 200;
// The fit begins where the excess has fallen below this share of the peak's (past the top,
// where the last people leave) and ends where it falls below kDecayFloorPpm (below that the
// sensor's noise and the baseline's own error swamp the logarithm).
constexpr double kDecayStartShare = 0.9;
constexpr double kDecayFloorPpm = 50;
// A fall ends where the readings rise above their lowest so far by more than the larger of
// these (people back; noise rises less).
constexpr double kDecayRiseTolerancePpm = 50;
constexpr double kDecayRiseToleranceShare = 0.15;
// Rows further apart than this break a fall.
constexpr int kDecayLongestGapMinutes = 5;
// A clean fit: the fall reaches kDecayFloorPpm (the room emptied: a fall that levels off
// above it, as at lunch when some stay, tends to another level and would give too slow a
// rate), at least this many minutes of readings over at least this span, the excess
// falling at least to half, and ln(excess) that close to a straight line (R^2).
constexpr int kDecayFewestPoints = 8;
constexpr int kDecayShortestMinutes = 15;
constexpr double kDecayLeastFall = 0.6931; // ln 2
constexpr double kDecayLeastR2 = 0.95;

// A least-squares line y = intercept + slope x.
struct LineFit
{
    double slope = 0;
    double intercept = 0;
    double r2 = 0; // the share of the variance of y the line explains
    int count = 0;
};
std::optional<LineFit> fitLine(const std::vector<double> &x, const std::vector<double> &y);

struct Decay
{
    qint64 startMinute = 0; // UTC minute of the fit's first point
    qint64 peakMinute = 0;
    double peakExcess = 0;
    double startExcess = 0;
    double endExcess = 0;
    std::vector<double> minutes; // since startMinute, the fitted points
    std::vector<double> excess;  // ppm above the baseline
    LineFit fit;                 // of ln(excess) over minutes
    double achPerHour = 0;       // -slope * 60
    bool clean = false;
    QString why; // why it is not clean
};

// Every fall of the readings (in time order) that starts kDecayRisePpm above baseline, with
// its fit and whether that is clean.
std::vector<Decay> findDecays(const std::vector<MinutePoint> &points, double baseline);

// The median air change rate of the clean decays, when there is one.
std::optional<double> medianRate(const std::vector<Decay> &decays);
int cleanCount(const std::vector<Decay> &decays);

} // namespace assess
