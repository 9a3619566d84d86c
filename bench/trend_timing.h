#pragma once

// What the trend costs to draw: a history filled with a day of polling at 50 ms (or any
// number of samples), the trend window over all of it on screen, and the time from asking
// for a drawing to the window painted with it. Also the history's memory for those samples.

#include <QtGlobal>

#include <vector>

struct TrendDrawFigures
{
    qsizetype samples = 0;
    std::vector<double> drawMs;           // decimation, the plots' series and axes, the statistics,
                                          // and what changed painted and handed to the X server
    std::vector<double> drawCpuMs;        // the same in CPU time of the thread: what the drawing
                                          // costs, without the waits of a machine under load
    std::vector<double> dataCpuMs;        // CPU of the window's update: the history read for the
                                          // plots (extremes, decimation) and the statistics, the
                                          // labels set
    std::vector<double> paintCpuMs;       // CPU of the painting: the plots, the labels that changed
    std::vector<double> wholeWindowCpuMs; // CPU of a repaint of the whole window after it
    std::vector<double> decimationMs;     // the four series' decimation alone
    std::vector<double> statisticsMs;     // the four quantities' statistics alone
    double residentMiB = 0;               // resident memory the filled history added
    double reservedMiB = 0;               // what the ring and its summaries take when full
};

// draws: drawings timed, after two that warm up.
TrendDrawFigures timeTrendDrawing(qsizetype samples, int draws);
