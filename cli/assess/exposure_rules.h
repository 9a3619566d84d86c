#pragma once

// How long a room's air was how good: the hours covered by good readings, the hours above
// 1000 and 1400 ppm as read, and the hours in each category of EN 16798-1 by the CO2 above
// outdoor air (I up to 550 ppm, II up to 800, III up to 1350, IV beyond). Pure.

#include "station_history.h"

#include <array>

namespace assess {

inline constexpr std::array<double, 3> kCategoryLimitsPpm{550, 800, 1350};
inline constexpr int kCategoryCount = 4;

struct Exposure
{
    double hours = 0;
    double hoursAbove1000 = 0;
    double hoursAbove1400 = 0;
    std::array<double, kCategoryCount> categoryHours{}; // I, II, III, IV

    // The share of the hours in category i (0 for I), 0 to 1; nothing without hours.
    std::optional<double> share(int i) const;
};

// The points of the local days firstDay..lastDay; outdoor is the reference level the
// categories are measured above.
Exposure exposureOf(const std::vector<MinutePoint> &points, qint64 firstDay, qint64 lastDay,
                    double outdoor);

} // namespace assess
