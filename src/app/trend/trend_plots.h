#pragma once

// The trend's four plots, one per quantity, on one time axis: the only code that knows the
// plotting library (Qt Charts), so that a move to another one touches this class alone.
// Each drawing reads the history afresh: for every plot, the decimated series of its
// quantity at one point pair per pixel column of the plot, and the axes' ranges.

#include "module/registers.h"
#include "record/history.h"

#include <QColor>
#include <QString>

#include <array>
#include <memory>

class QWidget;

class TrendPlots
{
public:
    // The plots are widgets of parent, for the window to lay out.
    TrendPlots(const record::History &history, QWidget *parent);
    ~TrendPlots();
    TrendPlots(const TrendPlots &) = delete;
    TrendPlots &operator=(const TrendPlots &) = delete;

    QWidget *plot(module::Quantity quantity) const;

    // Every plot shows range: the history's points in it, the time axis from its start to
    // its end, the value axis around the values shown.
    void draw(const record::TimeRange &range);

    // Points each plot shows now.
    qsizetype pointsShown(module::Quantity quantity) const;

    // The colour, name and unit of a quantity's plot ("二氧化碳", "ppm").
    static QColor colourOf(module::Quantity quantity);
    static QString nameOf(module::Quantity quantity);
    static QString unitOf(module::Quantity quantity);

private:
    struct Plot;
    void alignPlotAreas();

    const record::History &m_history;
    std::array<std::unique_ptr<Plot>, module::kQuantityCount> m_plots;
};
