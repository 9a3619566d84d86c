/*
 * Adds up, in one pass over the points, the hours that good readings cover, in total, above two
 * fixed levels and by category. Each counted point falls in exactly one category, so the four add
 * up to the total.
 */
#include "exposure_rules.h"

#include "drift_rules.h"

namespace assess {

std::optional<double> Exposure::share(int i) const
{
    if (hours <= 0)
        return std::nullopt;
    return categoryHours[std::size_t(i)] / hours;
}

Exposure exposureOf(const std::vector<MinutePoint> &points, qint64 firstDay, qint64 lastDay,
                    double outdoor)
{
    const std::vector<double> covered = coveredMinutes(points);
    Exposure e;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const MinutePoint &p = points[i];
        if (!p.good())
            continue;
        const qint64 day = p.localDay();
        if (day < firstDay || day > lastDay)
            continue;
        const double h = covered[i] / 60.0;
        e.hours += h;
        if (p.ppm > 1000)
            e.hoursAbove1000 += h;
        if (p.ppm > 1400)
            e.hoursAbove1400 += h;
        // The limits are inclusive, and a reading beyond the last one keeps the fourth category
        // set here. With outdoor at 420, 970 ppm is 550 above and falls in the first category, 971
        // ppm in the second.
        const double above = p.ppm - outdoor;
        int category = kCategoryCount - 1;
        for (int c = 0; c < int(kCategoryLimitsPpm.size()); ++c) {
            if (above <= kCategoryLimitsPpm[std::size_t(c)]) {
                category = c;
                break;
            }
        }
        e.categoryHours[std::size_t(category)] += h;
    }
    return e;
}

} // namespace assess
