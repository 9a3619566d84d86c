#pragma once

// A station's assessment, from its minutes of readings: drift (drift_rules.h), ventilation
// (decay_rules.h), exposure (exposure_rules.h), and beside the reference the other stations
// of its bus, so that a whole floor that reads high (a wrong reference, a building never
// aired at night) is told apart from one sensor that drifted. Its row is what assess prints.
//
//   FloorHistory -> assessStation() for each -> compareWithBuses() -> assessmentRow()

#include "decay_rules.h"
#include "drift_rules.h"
#include "exposure_rules.h"

#include "record/table_rows.h"

#include <QList>
#include <QStringList>

namespace assess {

struct Settings
{
    double reference = 420; // outdoor air, ppm
    int days = 7;           // the window: the last local days
    Tolerance tolerance;
};

// The local days assessed: days up to and including lastDay.
struct Window
{
    qint64 firstDay = 0;
    qint64 lastDay = 0;
};
Window windowEndingOn(qint64 lastDay, int days);

// The fewest other stations with a baseline on a bus for a comparison with them.
constexpr int kFewestBusPeers = 3;

struct StationAssessment
{
    StationKey key;
    QString label;
    bool neverEmpty = false;
    QList<DailyLow> lows;
    Drift drift;
    std::vector<Decay> decays; // every fall, clean or not
    std::optional<double> achPerHour;
    int cleanDecays = 0;
    Exposure exposure;
    std::optional<double> busMedian; // the median baseline of the other stations of the bus
    int busPeers = 0;
    QString reason; // why unknown, or what the bus says
};

StationAssessment assessStation(const StationKey &key, const QString &label, bool neverEmpty,
                                const std::vector<MinutePoint> &points, const Window &window,
                                const Settings &settings);

// Fills each station's bus median (from the others with a baseline on its port, when there
// are kFewestBusPeers), and its reason when the bus tells more than the reference.
void compareWithBuses(QList<StationAssessment> &stations, const Settings &settings);

// The rows' columns and a station's row.
QStringList assessmentColumns();
record::Row assessmentRow(const StationAssessment &station);

// Rows by port, then station.
void sortByStation(QList<StationAssessment> &stations);
// Indices in the order of what needs doing: calibrate, watch, unknown, ok; by deviation's
// size within each.
QList<int> actionOrder(const QList<StationAssessment> &stations);

} // namespace assess
