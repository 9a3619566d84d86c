#pragma once

// A module's readings taken a few times in a row: how steady they are is part of its record
// (a sensor still warming up, or one in a draught, shows a spread).

#include <QList>

namespace report {

struct SampleStats
{
    int count = 0;
    double mean = 0;
    double sd = 0; // sample standard deviation (n - 1); 0 for fewer than two
    double min = 0;
    double max = 0;
};

SampleStats statsOf(const QList<double> &values);

} // namespace report
