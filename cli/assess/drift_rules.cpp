/*
 * Reduces a station's minute points to one low a day and judges from those lows how far its sensor
 * is off the reference. coveredMinutes() says how much time each point stands for, dailyLows()
 * uses that to leave out thin days and thin windows, and assessDrift() sets the median of the lows
 * against the reference. The points must be in time order.
 */
#include "drift_rules.h"

#include <algorithm>

namespace assess {

// A good point stands for the time to the next point, good or not, up to the cap. The last one
// borrows the step before it, a lone point counts 1 minute, and a bad one stays at 0.
std::vector<double> coveredMinutes(const std::vector<MinutePoint> &points)
{
    std::vector<double> covered(points.size(), 0.0);
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!points[i].good())
            continue;
        qint64 step;
        if (i + 1 < points.size())
            step = points[i + 1].minute - points[i].minute;
        else if (i > 0)
            step = points[i].minute - points[i - 1].minute;
        else
            step = 1;
        covered[i] = double(qMin<qint64>(step, kLongestStepMinutes));
    }
    return covered;
}

QList<DailyLow> dailyLows(const std::vector<MinutePoint> &points, qint64 firstDay, qint64 lastDay)
{
    const std::vector<double> covered = coveredMinutes(points);
    QList<DailyLow> lows;
    std::size_t i = 0;
    while (i < points.size()) {
        const qint64 day = points[i].localDay();
        std::size_t end = i;
        double dayCovered = 0;
        // The whole day is consumed here, wanted or not, so that i can jump to the next day below.
        while (end < points.size() && points[end].localDay() == day)
            dayCovered += covered[end++];
        if (day >= firstDay && day <= lastDay && dayCovered >= kDayCoverageMinutes) {
            // The lowest mean of the good points within 15 minutes from each good point
            // (a point is a minute: at most 15 of them).
            std::optional<double> lowest;
            qint64 lowestAt = 0;
            for (std::size_t s = i; s < end; ++s) {
                if (!points[s].good())
                    continue;
                const qint64 windowEnd = points[s].minute + kLowWindowMinutes;
                double sum = 0, spanCovered = 0;
                int count = 0;
                // The window stops at the day's end, so one begun in its last minutes may be too
                // thin and is dropped by the coverage test.
                for (std::size_t e = s; e < end && points[e].minute < windowEnd; ++e) {
                    if (!points[e].good())
                        continue;
                    sum += points[e].ppm;
                    // A point 3 minutes before the window's end adds at most 3, however long it
                    // stands for.
                    spanCovered += qMin(covered[e], double(windowEnd - points[e].minute));
                    ++count;
                }
                if (spanCovered < kLowWindowCoverageMinutes)
                    continue;
                // Point s is good and lies in its own window, so count is not 0.
                const double mean = sum / count;
                // On a tie the earliest window keeps its time.
                if (!lowest || mean < *lowest) {
                    lowest = mean;
                    lowestAt = points[s].minute;
                }
            }
            if (lowest)
                lows << DailyLow{day, *lowest, lowestAt, dayCovered / 60.0};
        }
        i = end;
    }
    return lows;
}

// Takes a copy, since sorting reorders it. An even count gives the mean of the middle two: 400,
// 410, 430, 500 make 420.
std::optional<double> median(QList<double> values)
{
    if (values.isEmpty())
        return std::nullopt;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Lows of 400, 410, 420, 430 and 600 lie 20, 10, 0, 10 and 180 from their median, which gives 10:
// one stray day hardly counts.
std::optional<double> medianAbsoluteDeviation(const QList<double> &values)
{
    const auto m = median(values);
    if (!m)
        return std::nullopt;
    QList<double> distances;
    for (const double v : values)
        distances << qAbs(v - *m);
    return median(distances);
}

QString verdictName(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Calibrate:
        return QStringLiteral("calibrate");
    case Verdict::Watch:
        return QStringLiteral("watch");
    case Verdict::Ok:
        return QStringLiteral("ok");
    case Verdict::Unknown:
        break;
    }
    return QStringLiteral("unknown");
}

// The figures are filled in first, so a station that gets a reason instead of a judgement still
// shows them.
Drift assessDrift(const DriftInput &in)
{
    Drift d;
    d.baseline = median(in.lows);
    d.spread = medianAbsoluteDeviation(in.lows);
    if (d.baseline)
        d.deviation = *d.baseline - in.reference;
    if (in.neverEmpty) {
        d.reason = QStringLiteral("never-empty: the room is occupied around the clock, so its "
                                  "lows are not outdoor air");
        return d;
    }
    // Has to come before the spread is read: without lows, spread and deviation hold no value.
    if (in.lows.size() < kFewestDays) {
        d.reason = QStringLiteral("%1 day%2 with 12 hours of readings; %3 needed")
                       .arg(in.lows.size())
                       .arg(in.lows.size() == 1 ? "" : "s")
                       .arg(kFewestDays);
        return d;
    }
    if (*d.spread > kNoFloorSpreadPpm) {
        d.reason = QStringLiteral("the daily lows wander %1 ppm around their median (more than "
                                  "%2): no floor of outdoor air")
                       .arg(qRound(*d.spread))
                       .arg(qRound(kNoFloorSpreadPpm));
        return d;
    }
    // Too high and too low weigh the same, and a deviation exactly at a tolerance still gets the
    // milder verdict.
    const double off = qAbs(*d.deviation);
    d.verdict = off <= in.tolerance.ok      ? Verdict::Ok
                : off <= in.tolerance.watch ? Verdict::Watch
                                            : Verdict::Calibrate;
    return d;
}

} // namespace assess
