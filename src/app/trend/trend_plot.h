#pragma once

// One of the trend's plots, drawn with QPainter: a value axis on the left with the quantity's
// unit, a time axis below, a grid on both axes' ticks, the line through the decimated points
// (a dot on each while they lie far apart). It draws what it is given; TrendPlots gives the
// four plots the same time axis and the same left edge.

#include "plot_axes.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QWidget>

#include <algorithm>
#include <optional>

namespace app {

class TrendPlot : public QWidget
{
    Q_OBJECT

public:
    // What the four plots share: the time shown, its ticks, and the room left of the plot
    // area for the value labels and the unit.
    struct TimeFrame
    {
        record::TimeRange range;
        QList<TimeTick> ticks;
        int leftPx = 0;
    };

    TrendPlot(const QColor &colour, const QString &unit, QWidget *parent = nullptr);

    // points: x milliseconds since the epoch, y the value, in time order. An empty scale
    // draws the grid alone, with no made-up values on the axis.
    void setContent(const TimeFrame &frame, QList<QPointF> points,
                    const std::optional<ValueScale> &scale);

    // The pixel columns of the plot area, and the room it needs on the left (for this plot's
    // value labels and unit) and on the right (half a time label, so that the last is not cut).
    int plotAreaWidth() const;
    int labelsWidthFor(const std::optional<ValueScale> &scale) const;
    int rightMarginPx() const;
    // Least room between two time ticks, for labels of this plot's font.
    int tickGapPx() const { return std::max(kTimeTickGapPx, m_timeLabelWidth + 30); }

    qsizetype pointsShown() const { return m_points.size(); }
    const TimeFrame &timeFrame() const { return m_frame; }
    // Where the range is drawn, in the widget: its left edge at the range's start, its right
    // edge at the range's end.
    QRectF plotArea() const;
    bool showsDots() const;

    QSize minimumSizeHint() const override { return {240, 110}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void measureFonts();

    QColor m_colour;
    QString m_unit;
    QFont m_small;
    int m_lineHeight = 0;
    int m_unitWidth = 0;
    int m_timeLabelWidth = 0;

    TimeFrame m_frame;
    QList<QPointF> m_points;
    std::optional<ValueScale> m_scale;
};

} // namespace app
