/*
 * Finds the falls in a station's readings and turns each into an air change rate. findDecays()
 * drops the bad points, looks for tops, follows each fall to its lowest reading and hands that
 * stretch to fitted(), which puts a line through the logarithm of the excess with fitLine() and
 * either marks the fall clean or says why not. medianRate() and cleanCount() then look at the
 * clean ones only.
 */
#include "decay_rules.h"

#include "drift_rules.h"

#include <cmath>

namespace assess {

// Works from sums about the means. Without two points, or with every x the same (sxx 0), there is
// no slope and so no line; surplus values in the longer list are ignored.
std::optional<LineFit> fitLine(const std::vector<double> &x, const std::vector<double> &y)
{
    const std::size_t n = qMin(x.size(), y.size());
    if (n < 2)
        return std::nullopt;
    double mx = 0, my = 0;
    for (std::size_t i = 0; i < n; ++i) {
        mx += x[i];
        my += y[i];
    }
    mx /= double(n);
    my /= double(n);
    double sxx = 0, sxy = 0, syy = 0;
    for (std::size_t i = 0; i < n; ++i) {
        sxx += (x[i] - mx) * (x[i] - mx);
        sxy += (x[i] - mx) * (y[i] - my);
        syy += (y[i] - my) * (y[i] - my);
    }
    if (sxx <= 0)
        return std::nullopt;
    LineFit f;
    f.slope = sxy / sxx;
    f.intercept = my - f.slope * mx;
    // A flat y has no variance to explain and would divide by zero; the line meets each point, so
    // it counts as 1.
    f.r2 = syy > 0 ? (sxy * sxy) / (sxx * syy) : 1.0;
    f.count = int(n);
    return f;
}

namespace {

// The fit of the points first..last of a fall, and whether it is clean.
Decay fitted(const std::vector<MinutePoint> &points, std::size_t peak, std::size_t last,
             double baseline)
{
    Decay d;
    d.peakMinute = points[peak].minute;
    d.peakExcess = points[peak].ppm - baseline;
    // With a peak excess of 1000 ppm the fit starts at the first reading at or below 900. The peak
    // itself is always passed, as its excess is above zero.
    std::size_t first = peak;
    while (first <= last && points[first].ppm - baseline > kDecayStartShare * d.peakExcess)
        ++first;
    if (first > last) {
        d.startMinute = points[peak].minute;
        d.why = QStringLiteral("it never fell by a tenth");
        return d;
    }
    d.startMinute = points[first].minute;
    // Stops at the first reading under the floor, even if later ones climb over it again. What is
    // kept is at least kDecayFloorPpm, so the logarithm below is defined.
    for (std::size_t i = first; i <= last; ++i) {
        const double excess = points[i].ppm - baseline;
        if (excess < kDecayFloorPpm)
            break;
        d.minutes.push_back(double(points[i].minute - d.startMinute));
        d.excess.push_back(excess);
    }
    if (d.excess.empty()) {
        d.why = QStringLiteral("it fell below %1 ppm at once").arg(kDecayFloorPpm);
        return d;
    }
    d.startExcess = d.excess.front();
    d.endExcess = d.excess.back();
    std::vector<double> logs;
    for (const double e : d.excess)
        logs.push_back(std::log(e));
    // A single point gives no line and leaves the rate at 0; the test for too few points below
    // then rejects it. A slope of -0.05 a minute makes 3 air changes an hour.
    if (const auto f = fitLine(d.minutes, logs)) {
        d.fit = *f;
        d.achPerHour = -f->slope * 60;
    }
    // last is the fall's lowest reading. The first test that fails gives the reason, so the order
    // decides what the reader is told.
    const double lowest = points[last].ppm - baseline;
    if (lowest > kDecayFloorPpm)
        d.why = QStringLiteral("it levels off %1 ppm above the baseline: someone stayed")
                    .arg(qRound(lowest));
    else if (int(d.excess.size()) < kDecayFewestPoints || d.minutes.back() < kDecayShortestMinutes)
        d.why = QStringLiteral("%1 minutes of readings over %2 minutes: too short")
                    .arg(d.excess.size())
                    .arg(d.minutes.back());
    else if (std::log(d.startExcess / d.endExcess) < kDecayLeastFall)
        d.why = QStringLiteral("the excess fell from %1 to %2 ppm only, not to half")
                    .arg(qRound(d.startExcess))
                    .arg(qRound(d.endExcess));
    else if (d.fit.slope >= 0)
        d.why = QStringLiteral("it does not fall");
    else if (d.fit.r2 < kDecayLeastR2)
        d.why = QStringLiteral("not exponential (R\u00b2 %1)").arg(d.fit.r2, 0, 'f', 2);
    else
        d.clean = true;
    return d;
}

} // namespace

std::vector<Decay> findDecays(const std::vector<MinutePoint> &all, double baseline)
{
    // The good readings: a row with an error now and then is a minute missing, no more.
    std::vector<MinutePoint> points;
    points.reserve(all.size());
    for (const MinutePoint &p : all) {
        if (p.good())
            points.push_back(p);
    }
    std::vector<Decay> decays;
    const std::size_t n = points.size();
    // Measured between neighbours: readings 5 minutes apart still belong together, 6 apart do not.
    const auto joined = [&](std::size_t a, std::size_t b) {
        return points[b].minute - points[a].minute <= kDecayLongestGapMinutes;
    };
    std::size_t i = 0;
    while (i < n) {
        if (points[i].ppm - baseline < kDecayRisePpm) {
            ++i;
            continue;
        }
        // A top: nothing higher in the joined minutes just after it.
        std::size_t k = i + 1;
        // An equal reading does not disqualify, so the first point of a plateau is its top.
        bool top = true;
        while (k < n && joined(k - 1, k) && points[k].minute - points[i].minute <= 5) {
            if (points[k].ppm > points[i].ppm) {
                top = false;
                break;
            }
            ++k;
        }
        if (!top) {
            // The points between are no higher than point i and have the higher point k just as
            // near, so none of them can be a top.
            i = k;
            continue;
        }
        // The fall: on while the readings stay near their lowest so far.
        std::size_t lowest = i;
        std::size_t j = i + 1;
        // The allowance follows the lowest reading so far: 90 ppm at an excess of 600, but 50 at
        // 100, where the share would give only 15.
        while (j < n && joined(j - 1, j)) {
            const double lowExcess = points[lowest].ppm - baseline;
            const double tolerance
                = qMax(kDecayRiseTolerancePpm, kDecayRiseToleranceShare * qMax(0.0, lowExcess));
            if (points[j].ppm > points[lowest].ppm + tolerance)
                break;
            if (points[j].ppm < points[lowest].ppm)
                lowest = j;
            ++j;
        }
        // The fall ends at its lowest reading, not at j, so the rise after it stays out of the
        // fit. Without a lower reading there is no fall.
        if (lowest > i)
            decays.push_back(fitted(points, i, lowest, baseline));
        // j is at least i + 1, so the search moves on, and no reading is the peak of two falls.
        i = j;
    }
    return decays;
}

std::optional<double> medianRate(const std::vector<Decay> &decays)
{
    QList<double> rates;
    for (const Decay &d : decays) {
        if (d.clean)
            rates << d.achPerHour;
    }
    return median(rates);
}

int cleanCount(const std::vector<Decay> &decays)
{
    int n = 0;
    for (const Decay &d : decays)
        n += d.clean ? 1 : 0;
    return n;
}

} // namespace assess
