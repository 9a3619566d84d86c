#pragma once

// Median and high percentiles of timing samples.

#include <algorithm>
#include <cmath>
#include <vector>

// The p-quantile (0 < p <= 1) by nearest rank: the smallest sample that at least p of the
// samples do not exceed. 0 for no samples.
inline double quantile(std::vector<double> samples, double p)
{
    if (samples.empty())
        return 0;
    const auto rank = std::size_t(std::max(1.0, std::ceil(p * double(samples.size()))));
    std::nth_element(samples.begin(), samples.begin() + long(rank - 1), samples.end());
    return samples[rank - 1];
}

inline double median(const std::vector<double> &samples)
{
    return quantile(samples, 0.5);
}
