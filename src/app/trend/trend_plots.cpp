#include "trend_plots.h"

#include "trend_plot.h"

#include <algorithm>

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
    // The value axes first, from each quantity's extremes over the range (one column of the
    // decimation: read from the history's block summaries), as they set the left edge.
    std::array<std::optional<ValueScale>, module::kQuantityCount> scales;
    TrendPlot::TimeFrame frame;
    frame.range = range;
    for (const Quantity q : module::kQuantities) {
        const QList<QPointF> extremes = m_history.decimated(q, range, 1);
        if (extremes.isEmpty())
            continue;
        const auto [low, high]
            = std::minmax_element(extremes.cbegin(), extremes.cend(),
                                  [](const QPointF &a, const QPointF &b) { return a.y() < b.y(); });
        // At least ten of the register's steps from bottom to top.
        const double step = 1.0 / module::scaleOf(module::registerOf(q));
        scales[std::size_t(q)] = valueScale(low->y(), high->y(), 10 * step);
        frame.leftPx = std::max(frame.leftPx,
                                m_plots[std::size_t(q)]->labelsWidthFor(scales[std::size_t(q)]));
    }
    for (const TrendPlot *plot : m_plots)
        frame.leftPx = std::max(frame.leftPx, plot->labelsWidthFor(std::nullopt));

    // One time axis for the four: they lie in one column of the window, as wide as each other.
    const TrendPlot &first = *m_plots.front();
    const int columns = std::max(1, first.width() - frame.leftPx - first.rightMarginPx());
    frame.ticks = timeTicks(range, columns, m_zone, first.tickGapPx()).ticks;

    for (const Quantity q : module::kQuantities) {
        TrendPlot *plot = m_plots[std::size_t(q)];
        plot->show(frame, m_history.decimated(q, range, columns), scales[std::size_t(q)]);
    }
}
