#pragma once

// The trend's four plots, one per quantity, on one time axis. Each drawing reads the history
// afresh: each quantity's series decimated to one point pair per pixel column, whose extremes
// give its value axis; the widest value labels give all four plots the same left edge, so
// that one instant lies at the same x in each; the time ticks are worked out once for all four.

#include "module/registers.h"
#include "plot_axes.h"
#include "record/history.h"

#include <QColor>
#include <QString>
#include <QTimeZone>

#include <array>

class QWidget;

namespace app {

class TrendPlot;

class TrendPlots
{
public:
    // The plots are widgets of parent, for the window to lay out.
    TrendPlots(const record::History &history, QWidget *parent);
    TrendPlots(const TrendPlots &) = delete;
    TrendPlots &operator=(const TrendPlots &) = delete;

    QWidget *plot(module::Quantity quantity) const;
    const TrendPlot &view(module::Quantity quantity) const;

    // Every plot shows range: the history's points in it, the time axis from its start to
    // its end, the value axis around the values shown.
    void draw(const record::TimeRange &range);

    // Points each plot shows now.
    qsizetype pointsShown(module::Quantity quantity) const;

    // The zone of the time axis' labels (the system's unless set).
    void setTimeZone(const QTimeZone &zone) { m_zone = zone; }

    // The colour, name and unit of a quantity's plot ("二氧化碳", "ppm").
    static QColor colourOf(module::Quantity quantity);
    static QString nameOf(module::Quantity quantity);
    static QString unitOf(module::Quantity quantity);

private:
    const record::History &m_history;
    QTimeZone m_zone = QTimeZone::systemTimeZone();
    int m_leftPx = 0; // the plot areas' left edge at the last drawing
    std::array<TrendPlot *, module::kQuantityCount> m_plots{}; // owned by the parent
};

} // namespace app
