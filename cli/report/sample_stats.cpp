#include "sample_stats.h"

#include <algorithm>
#include <cmath>

namespace report {

SampleStats statsOf(const QList<double> &values)
{
    SampleStats s;
    s.count = int(values.size());
    if (values.isEmpty())
        return s;
    double sum = 0;
    for (const double v : values)
        sum += v;
    s.mean = sum / s.count;
    if (s.count > 1) {
        double squares = 0;
        for (const double v : values)
            squares += (v - s.mean) * (v - s.mean);
        s.sd = std::sqrt(squares / (s.count - 1));
    }
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    s.min = *lo;
    s.max = *hi;
    return s;
}

} // namespace report
