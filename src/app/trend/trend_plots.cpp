#include "trend_plots.h"

#include <QDateTime>
#include <QDateTimeAxis>
#include <QFontMetrics>
#include <QLineSeries>
#include <QValueAxis>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>

#include <algorithm>
#include <cmath>

using module::Quantity;

namespace {

// Decimals that show every label of a value axis whose ticks lie step apart.
int decimalsForStep(double step)
{
    for (int decimals = 0; decimals < 4; ++decimals) {
        const double scaled = step * std::pow(10.0, decimals);
        if (std::abs(scaled - std::round(scaled)) < 1e-6 * std::max(1.0, scaled))
            return decimals;
    }
    return 4;
}

// A value axis over at least low to high, in steps of 1, 2 or 5 times a power of ten, with
// three to six ticks on round values.
struct Scale
{
    double min, max, step;
    int ticks;
};

Scale niceScale(double low, double high)
{
    const double rough = (high - low) / 4;
    const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
    double step = 10 * magnitude;
    for (const double m : {1.0, 2.0, 5.0}) {
        if (m * magnitude >= rough) {
            step = m * magnitude;
            break;
        }
    }
    const double min = std::floor(low / step) * step;
    const double max = std::ceil(high / step) * step;
    return {min, max, step, int(std::lround((max - min) / step)) + 1};
}

// Labels of the time axis: seconds over an hour or less, dates beyond a day.
QString timeFormatFor(qint64 spanMs)
{
    if (spanMs <= 3'600'000)
        return QStringLiteral("HH:mm:ss");
    if (spanMs <= 86'400'000)
        return QStringLiteral("HH:mm");
    return QStringLiteral("MM-dd HH:mm");
}

} // namespace

struct TrendPlots::Plot
{
    int labelsWidth = 0; // the widest label of the value axis, in pixels
    int alignment = 0;   // the room added on its left (alignPlotAreas)

    Quantity quantity;
    QChart *chart = nullptr; // owned by view
    QChartView *view = nullptr;
    QLineSeries *series = nullptr;
    QDateTimeAxis *time = nullptr;
    QValueAxis *values = nullptr;
    qsizetype shown = 0;
};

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
    for (const Quantity q : module::kQuantities) {
        auto plot = std::make_unique<Plot>();
        plot->quantity = q;
        plot->chart = new QChart;
        plot->chart->legend()->hide();
        plot->chart->setBackgroundRoundness(0);
        plot->chart->setMargins(QMargins());
        plot->chart->setBackgroundBrush(Qt::white);
        plot->chart->setPlotAreaBackgroundVisible(true);
        plot->chart->setPlotAreaBackgroundBrush(QColor(0xFB, 0xFB, 0xFB));
        plot->chart->setPlotAreaBackgroundPen(QPen(QColor(0xC8, 0xC8, 0xC8)));

        // Drawn by the CPU: the OpenGL path draws on a widget of its own over the chart and
        // supports few of the series' features.
        plot->series = new QLineSeries;
        // A cosmetic pen one pixel wide: the painter's fast path for antialiased lines. A
        // wider one goes through its general stroker, which took most of a drawing's time.
        QPen pen(colourOf(q), 1);
        pen.setCosmetic(true);
        plot->series->setPen(pen);
        plot->series->setMarkerSize(5);
        plot->chart->addSeries(plot->series);

        QFont small;
        small.setPointSizeF(small.pointSizeF() * 0.85);
        const QPen grid(QColor(0xE2, 0xE2, 0xE2));

        plot->time = new QDateTimeAxis;
        plot->time->setTickCount(7);
        plot->time->setLabelsFont(small);
        plot->time->setGridLinePen(grid);
        plot->chart->addAxis(plot->time, Qt::AlignBottom);
        plot->series->attachAxis(plot->time);

        plot->values = new QValueAxis;
        plot->values->setTickCount(5);
        plot->values->setLabelsFont(small);
        plot->values->setGridLinePen(grid);
        plot->values->setTitleText(unitOf(q));
        plot->values->setTitleFont(small);
        plot->values->setTitleBrush(colourOf(q));
        plot->chart->addAxis(plot->values, Qt::AlignLeft);
        plot->series->attachAxis(plot->values);

        plot->view = new QChartView(plot->chart, parent);
        plot->view->setRenderHint(QPainter::Antialiasing);
        plot->view->setMinimumHeight(110);
        m_plots[std::size_t(q)] = std::move(plot);
    }
}

TrendPlots::~TrendPlots() = default;

QWidget *TrendPlots::plot(Quantity quantity) const
{
    return m_plots[std::size_t(quantity)]->view;
}

qsizetype TrendPlots::pointsShown(Quantity quantity) const
{
    return m_plots[std::size_t(quantity)]->shown;
}

void TrendPlots::draw(const record::TimeRange &range)
{
    const QString timeFormat = timeFormatFor(range.toMs - range.fromMs);
    for (const auto &plot : m_plots) {
        const int columns = std::max(1, int(plot->chart->plotArea().width()));
        const QList<QPointF> points = m_history.decimated(plot->quantity, range, columns);
        // One batch: append() would lay the series out again for every point.
        plot->series->replace(points);
        plot->shown = points.size();
        // A dot for each reading while they lie far apart: a single one ("单次" once) draws
        // no line at all.
        const bool sparse = points.size() <= columns / 10;
        if (plot->series->pointsVisible() != sparse)
            plot->series->setPointsVisible(sparse);

        // The axes do not follow the data by themselves.
        if (plot->time->format() != timeFormat)
            plot->time->setFormat(timeFormat);
        plot->time->setRange(QDateTime::fromMSecsSinceEpoch(range.fromMs),
                             QDateTime::fromMSecsSinceEpoch(range.toMs));

        double low = 0, high = 1;
        if (!points.isEmpty()) {
            const auto [lowest, highest] = std::minmax_element(
                points.cbegin(), points.cend(),
                [](const QPointF &a, const QPointF &b) { return a.y() < b.y(); });
            low = lowest->y();
            high = highest->y();
        }
        // At least ten of the register's steps from bottom to top, so that a settled value
        // does not blow its noise up to the whole height; a little room above and below.
        const double step = 1.0 / module::scaleOf(module::registerOf(plot->quantity));
        const double least = 10 * step;
        if (high - low < least) {
            const double middle = (low + high) / 2;
            low = middle - least / 2;
            high = middle + least / 2;
        }
        const double room = (high - low) * 0.04;
        const Scale scale = niceScale(low - room, high + room);
        // Each change of an axis lays its labels out again: only what changed is set.
        if (plot->values->min() != scale.min || plot->values->max() != scale.max)
            plot->values->setRange(scale.min, scale.max);
        if (plot->values->tickCount() != scale.ticks)
            plot->values->setTickCount(scale.ticks);
        // With nothing to show, the grid alone: no made-up values on the axis (a blank label
        // rather than none keeps the unit beside the axis from being squeezed).
        const QString format = points.isEmpty()
                                   ? QStringLiteral(" ")
                                   : QStringLiteral("%.%1f").arg(decimalsForStep(scale.step));
        if (plot->values->labelFormat() != format)
            plot->values->setLabelFormat(format);

        const QFontMetrics metrics(plot->values->labelsFont());
        plot->labelsWidth = 0;
        for (int i = 0; i < scale.ticks; ++i) {
            plot->labelsWidth
                = std::max(plot->labelsWidth, metrics.horizontalAdvance(QString::asprintf(
                                                  qPrintable(format), scale.min + i * scale.step)));
        }
    }
    alignPlotAreas();
}

// One instant lies at the same x in every plot: the value axes' labels take more or less
// room by plot ("1200" against "23.5"), and the plots with narrower labels get the
// difference as room on their left. Set before the charts lay themselves out again: a
// margin set from their own layout signals is not reliably taken up.
void TrendPlots::alignPlotAreas()
{
    int widest = 0;
    for (const auto &plot : m_plots)
        widest = std::max(widest, plot->labelsWidth);
    for (const auto &plot : m_plots) {
        const int alignment = widest - plot->labelsWidth;
        if (alignment != plot->alignment) {
            plot->alignment = alignment;
            plot->chart->setMargins(QMargins(alignment, 0, 0, 0));
        }
    }
}
