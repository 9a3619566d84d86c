#include "trend_plots.h"

#include "trend_plot.h"

#include <algorithm>

namespace app {

using module::Quantity;

QColor TrendPlots::colourOf(Quantity quantity)
{
    switch (quantity) {
    case Quantity::Co2:
        return QColor(0x2E, 0x7D, 0x32);
    case Quantity::Temperature:
        return QColor(0xC6, 0x28, 0x28);
    case Quantity::Humidity:
        return QColor(0x15, 0x65, 0xC0);
    case Quantity::Illuminance:
        break;
    }
    return QColor(0xB2, 0x6A, 0x00);
}

QString TrendPlots::nameOf(Quantity quantity)
{
    switch (quantity) {
    case Quantity::Co2:
        return QStringLiteral("二氧化碳");
    case Quantity::Temperature:
        return QStringLiteral("温度");
    case Quantity::Humidity:
        return QStringLiteral("湿度");
    case Quantity::Illuminance:
        break;
    }
    return QStringLiteral("光照度");
}

QString TrendPlots::unitOf(Quantity quantity)
{
    return QString::fromUtf8(module::registerOf(quantity).unit);
}

TrendPlots::TrendPlots(const record::History &history, QWidget *parent)
    : m_history(history)
{
    for (const Quantity q : module::kQuantities)
        m_plots[std::size_t(q)] = new TrendPlot(colourOf(q), unitOf(q), parent);
}

QWidget *TrendPlots::plot(Quantity quantity) const
{
    return m_plots[std::size_t(quantity)];
}

const TrendPlot &TrendPlots::view(Quantity quantity) const
{
    return *m_plots[std::size_t(quantity)];
}

qsizetype TrendPlots::pointsShown(Quantity quantity) const
{
    return view(quantity).pointsShown();
}

void TrendPlots::draw(const record::TimeRange &range)
{
    // The series at the columns of the last drawing's left edge; the value axes from their
    // extremes (the decimation keeps every column's minimum and maximum); the left edge from
    // the widest value labels. Only where that edge moved are the series decimated again,
    // for the columns it leaves.
    const TrendPlot &first = *m_plots.front();
    const auto columnsFor = [&first](int leftPx) {
        return std::max(1, first.width() - leftPx - first.rightMarginPx());
    };
    int columns = columnsFor(m_leftPx);
    auto series = m_history.decimatedAll(range, columns);

    std::array<std::optional<ValueScale>, module::kQuantityCount> scales;
    TrendPlot::TimeFrame frame;
    frame.range = range;
    for (const Quantity q : module::kQuantities) {
        const TrendPlot &plot = *m_plots[std::size_t(q)];
        const QList<QPointF> &points = series[std::size_t(q)];
        if (!points.isEmpty()) {
            const auto [low, high] = std::minmax_element(
                points.cbegin(), points.cend(),
                [](const QPointF &a, const QPointF &b) { return a.y() < b.y(); });
            // At least ten of the register's steps from bottom to top.
            const double step = 1.0 / module::scaleOf(module::registerOf(q));
            scales[std::size_t(q)] = valueScale(low->y(), high->y(), 10 * step);
        }
        frame.leftPx = std::max(frame.leftPx, plot.labelsWidthFor(scales[std::size_t(q)]));
    }
    if (frame.leftPx != m_leftPx) {
        m_leftPx = frame.leftPx;
        columns = columnsFor(m_leftPx);
        series = m_history.decimatedAll(range, columns);
    }

    // One time axis for the four: they lie in one column of the window, as wide as each other.
    frame.ticks = timeTicks(range, columns, m_zone, first.tickGapPx()).ticks;
    for (const Quantity q : module::kQuantities) {
        m_plots[std::size_t(q)]->setContent(frame, std::move(series[std::size_t(q)]),
                                            scales[std::size_t(q)]);
    }
}

} // namespace app
