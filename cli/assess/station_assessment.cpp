/*
 * Puts the separate rules together into one result per station, compares stations that share a
 * port, and lays the results out as table rows. assessStation() works on one station alone;
 * compareWithBuses() needs the whole list of finished results, because it reads the others'
 * baselines and verdicts. It adds bus figures and may replace a reason, but leaves verdicts as
 * they are. assessmentRow() then formats what both have filled in, and sortByStation() and
 * actionOrder() give two orders of the list.
 */
#include "station_assessment.h"

#include <algorithm>

namespace assess {

namespace {

// No value gives an empty string. Without decimals the number is rounded to an integer first, so
// 437.5 becomes 438 and -0.4 becomes 0 with no minus sign.
QString fixed(std::optional<double> v, int decimals)
{
    if (!v)
        return {};
    const double r = decimals == 0 ? double(qRound64(*v)) : *v;
    QString t = QString::number(r, 'f', decimals);
    if (t == QLatin1String("-0"))
        t = QStringLiteral("0");
    return t;
}

} // namespace

Window windowEndingOn(qint64 lastDay, int days)
{
    // Both ends count: 7 days ending on day 100 are 94 to 100.
    return {lastDay - days + 1, lastDay};
}

StationAssessment assessStation(const StationKey &key, const QString &label, bool neverEmpty,
                                const std::vector<MinutePoint> &all, const Window &window,
                                const Settings &settings)
{
    // All the rules below get the same points, cut to the window once, so readings outside it
    // cannot touch the lows, the decays or the hours.
    std::vector<MinutePoint> points;
    points.reserve(all.size());
    for (const MinutePoint &p : all) {
        const qint64 day = p.localDay();
        if (day >= window.firstDay && day <= window.lastDay)
            points.push_back(p);
    }
    StationAssessment a;
    a.key = key;
    a.label = label;
    a.neverEmpty = neverEmpty;
    a.lows = dailyLows(points, window.firstDay, window.lastDay);
    QList<double> lows;
    for (const DailyLow &l : std::as_const(a.lows))
        lows << l.ppm;
    a.drift = assessDrift({lows, settings.reference, settings.tolerance, neverEmpty});
    // A copy that compareWithBuses() may overwrite; the one inside drift stays as the drift rules
    // gave it.
    a.reason = a.drift.reason;
    // The excess above the station's own floor; a station without lows has none to measure
    // it from.
    if (a.drift.baseline) {
        // This needs the baseline and so comes after assessDrift(). It asks for a baseline and not
        // for a verdict, so a station judged unknown that has one is searched too.
        a.decays = findDecays(points, *a.drift.baseline);
        a.achPerHour = medianRate(a.decays);
        a.cleanDecays = cleanCount(a.decays);
    }
    // Measured above the reference and not the station's own baseline, so a station without lows
    // still gets its hours and categories.
    a.exposure = exposureOf(points, window.firstDay, window.lastDay, settings.reference);
    return a;
}

// Each station is set against the median of the others on its port. The loop writes only fields
// that it does not read from the others, so the order of the stations does not change the result.
void compareWithBuses(QList<StationAssessment> &stations, const Settings &settings)
{
    for (StationAssessment &s : stations) {
        QList<double> others;
        for (const StationAssessment &o : std::as_const(stations)) {
            // A station is left out of its own comparison, or it would pull the median towards
            // itself. Rooms that are never empty and stations with an unknown verdict say nothing
            // reliable about the floor.
            if (&o == &s || o.key.port != s.key.port || !o.drift.baseline || o.neverEmpty
                || o.drift.verdict == Verdict::Unknown)
                continue;
            others << *o.drift.baseline;
        }
        // Set even when the peers are too few for a median.
        s.busPeers = int(others.size());
        if (others.size() < kFewestBusPeers)
            continue;
        s.busMedian = median(others);
        // The reason says what the bus tells of a verdict other than ok.
        if (s.drift.verdict == Verdict::Unknown || !s.drift.baseline)
            continue;
        const double fromBus = *s.drift.baseline - *s.busMedian;
        const double busOff = *s.busMedian - settings.reference;
        // Near its bus while the bus is far from the reference: with a reference of 420 and ok at
        // 50, a baseline of 540 against a median of 530 is 10 from the bus, and the bus is 110
        // off.
        if (qAbs(fromBus) <= settings.tolerance.ok && qAbs(busOff) > settings.tolerance.ok) {
            s.reason = QStringLiteral("reads as the other %1 stations of its bus do (median %2 "
                                      "ppm, %3 the reference): the whole bus is off; check the "
                                      "reference and whether the building is aired at night")
                           .arg(others.size())
                           .arg(qRound(*s.busMedian))
                           .arg(busOff > 0 ? QStringLiteral("above") : QStringLiteral("below"));
        } else if (qAbs(fromBus) > settings.tolerance.ok && s.drift.verdict != Verdict::Ok) {
            // Here the station stands apart from its bus: a baseline of 540 against a median of
            // 430 reads 110 ppm above. One whose own verdict is ok gets no such reason.
            s.reason = QStringLiteral("reads %1 ppm %2 the other %3 stations of its bus")
                           .arg(qRound(qAbs(fromBus)))
                           .arg(fromBus > 0 ? QStringLiteral("above") : QStringLiteral("below"))
                           .arg(others.size());
        }
    }
}

// Matched with the cells of assessmentRow() by position alone, so a column added, removed or moved
// here needs the same change there.
QStringList assessmentColumns()
{
    return {QStringLiteral("port"),
            QStringLiteral("station"),
            QStringLiteral("label"),
            QStringLiteral("days"),
            QStringLiteral("baseline_ppm"),
            QStringLiteral("deviation_ppm"),
            QStringLiteral("verdict"),
            QStringLiteral("decays"),
            QStringLiteral("ach_per_h"),
            QStringLiteral("hours"),
            QStringLiteral("hours_above_1000"),
            QStringLiteral("hours_above_1400"),
            QStringLiteral("category_i_share"),
            QStringLiteral("category_ii_share"),
            QStringLiteral("category_iii_share"),
            QStringLiteral("category_iv_share"),
            QStringLiteral("bus_median_ppm"),
            QStringLiteral("bus_deviation_ppm"),
            QStringLiteral("reason")};
}

record::Row assessmentRow(const StationAssessment &s)
{
    using record::Cell;
    // The days column is the number of daily lows, not the length of the window, and the decays
    // column counts the clean ones only.
    record::Row row{Cell::textOf(s.key.port),
                    Cell::number(s.key.station),
                    Cell::textOrEmpty(s.label),
                    Cell::number(qint64(s.lows.size())),
                    Cell::numberOrEmpty(fixed(s.drift.baseline, 0)),
                    Cell::numberOrEmpty(fixed(s.drift.deviation, 0)),
                    Cell::textOf(verdictName(s.drift.verdict)),
                    Cell::number(s.cleanDecays),
                    Cell::numberOrEmpty(fixed(s.achPerHour, 2)),
                    Cell::number(fixed(s.exposure.hours, 1)),
                    Cell::number(fixed(s.exposure.hoursAbove1000, 1)),
                    Cell::number(fixed(s.exposure.hoursAbove1400, 1))};
    // Fills the four share columns, which stay empty when no hours were covered.
    for (int c = 0; c < kCategoryCount; ++c)
        row << Cell::numberOrEmpty(fixed(s.exposure.share(c), 3));
    row << Cell::numberOrEmpty(fixed(s.busMedian, 0));
    // Taken from the unrounded values, so it can differ by one from the printed columns: 500.4 and
    // 450.6 print as 500 and 451, their difference as 50.
    std::optional<double> fromBus;
    if (s.busMedian && s.drift.baseline)
        fromBus = *s.drift.baseline - *s.busMedian;
    row << Cell::numberOrEmpty(fixed(fromBus, 0)) << Cell::textOrEmpty(s.reason);
    return row;
}

void sortByStation(QList<StationAssessment> &stations)
{
    std::stable_sort(stations.begin(), stations.end(),
                     [](const StationAssessment &a, const StationAssessment &b) {
                         if (a.key.port != b.key.port)
                             return a.key.port < b.key.port;
                         return a.key.station < b.key.station;
                     });
}

// Gives indexes and leaves the list as it is; they hold only until the list is sorted or changed,
// so sortByStation() must come before.
QList<int> actionOrder(const QList<StationAssessment> &stations)
{
    QList<int> order;
    for (int i = 0; i < stations.size(); ++i)
        order << i;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const StationAssessment &x = stations[a];
        const StationAssessment &y = stations[b];
        // Rests on the order in which Verdict declares its values: calibrate, watch, unknown, ok.
        // Reordering the enum would reorder this list.
        if (x.drift.verdict != y.drift.verdict)
            return int(x.drift.verdict) < int(y.drift.verdict);
        // The size counts, not the sign: -120 comes before 90. A station without a deviation
        // counts as 0, and ties keep the order of the list.
        return qAbs(x.drift.deviation.value_or(0)) > qAbs(y.drift.deviation.value_or(0));
    });
    return order;
}

} // namespace assess
