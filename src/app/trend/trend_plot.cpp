#include "trend_plot.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace app {

namespace {

constexpr int kTopPx = 6;          // above the plot area: half of the top value label
constexpr int kTickLabelGapPx = 4; // between a label and its axis
constexpr int kUnitGapPx = 4;      // between the unit and the value labels
constexpr double kDotRadius = 2.5;

const QColor kBackground(Qt::white);
const QColor kPlotBackground(0xFB, 0xFB, 0xFB);
const QColor kFrameColour(0xC8, 0xC8, 0xC8);
const QColor kGridColour(0xE2, 0xE2, 0xE2);
const QColor kLabelColour(0x50, 0x50, 0x50);

} // namespace

TrendPlot::TrendPlot(const QColor &colour, const QString &unit, QWidget *parent)
    : QWidget(parent)
    , m_colour(colour)
    , m_unit(unit)
{
    // Everything is painted here, the background included.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumHeight(110);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    measureFonts();
}

void TrendPlot::measureFonts()
{
    m_small = font();
    m_small.setPointSizeF(m_small.pointSizeF() * 0.85);
    const QFontMetrics metrics(m_small);
    m_lineHeight = metrics.height();
    m_unitWidth = metrics.height(); // the unit is written upwards
    m_timeLabelWidth = metrics.horizontalAdvance(QStringLiteral("00:00:00"));
}

void TrendPlot::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        measureFonts();
}

int TrendPlot::labelsWidthFor(const std::optional<ValueScale> &scale) const
{
    const QFontMetrics metrics(m_small);
    int widest = metrics.horizontalAdvance(QStringLiteral("00"));
    if (scale) {
        for (int i = 0; i < scale->tickCount(); ++i)
            widest = std::max(widest, metrics.horizontalAdvance(scale->labelAt(i)));
    }
    return m_unitWidth + kUnitGapPx + widest + kTickLabelGapPx;
}

int TrendPlot::rightMarginPx() const
{
    return m_timeLabelWidth / 2 + 2;
}

QRectF TrendPlot::plotArea() const
{
    const int left = m_frame.leftPx;
    const int bottom = height() - m_lineHeight - kTickLabelGapPx;
    return QRectF(left, kTopPx, std::max(1, width() - left - rightMarginPx()),
                  std::max(1, bottom - kTopPx));
}

int TrendPlot::plotAreaWidth() const
{
    return int(plotArea().width());
}

bool TrendPlot::showsDots() const
{
    // While readings lie ten columns apart or more: a single reading draws no line at all.
    return !m_points.isEmpty() && m_points.size() <= std::max(1, plotAreaWidth() / 10);
}

void TrendPlot::setContent(const TimeFrame &frame, QList<QPointF> points,
                           const std::optional<ValueScale> &scale)
{
    m_frame = frame;
    m_points = std::move(points);
    m_scale = scale;
    update();
}

void TrendPlot::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), kBackground);
    const QRectF area = plotArea();
    // Pixel edges: a one-pixel line on x.5 covers one row of pixels, not two halves.
    const QRectF frame = area.adjusted(-0.5, -0.5, 0.5, 0.5);
    p.fillRect(area, kPlotBackground);

    const record::TimeRange &range = m_frame.range;
    const double spanMs = double(std::max<qint64>(1, range.toMs - range.fromMs));
    const auto xOf = [&](double ms) {
        return area.left() + (ms - double(range.fromMs)) * area.width() / spanMs;
    };
    const ValueScale scale = m_scale.value_or(ValueScale{0, 1, 0.25, 2});
    const double valueSpan = std::max(1e-12, scale.max - scale.min);
    const auto yOf
        = [&](double v) { return area.bottom() - (v - scale.min) * area.height() / valueSpan; };

    // The grid, on the ticks of both axes.
    p.setPen(QPen(kGridColour, 0));
    for (const TimeTick &tick : m_frame.ticks) {
        const double x = std::round(xOf(double(tick.atMs))) + 0.5;
        p.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
    }
    for (int i = 1; i + 1 < scale.tickCount(); ++i) {
        const double y = std::round(yOf(scale.tickAt(i))) - 0.5;
        p.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
    }
    p.setPen(QPen(kFrameColour, 0));
    p.drawRect(frame);

    // The labels: values right-aligned against the plot area, times centred under their tick.
    p.setFont(m_small);
    p.setPen(kLabelColour);
    const QFontMetrics metrics(m_small);
    if (m_scale) {
        for (int i = 0; i < scale.tickCount(); ++i) {
            const double y = yOf(scale.tickAt(i));
            const QRectF box(0, y - m_lineHeight / 2.0, area.left() - kTickLabelGapPx,
                             m_lineHeight);
            p.drawText(box, Qt::AlignRight | Qt::AlignVCenter, scale.labelAt(i));
        }
    }
    const double labelsTop = area.bottom() + kTickLabelGapPx - 1;
    for (const TimeTick &tick : m_frame.ticks) {
        const double x = xOf(double(tick.atMs));
        const double w = metrics.horizontalAdvance(tick.label) + 2;
        // Kept inside the widget: the right margin holds half a label, the left the value
        // labels' room.
        const double left = std::clamp(x - w / 2, 0.0, double(width()) - w);
        p.drawText(QRectF(left, labelsTop, w, m_lineHeight), Qt::AlignCenter, tick.label);
    }

    // The unit, upwards, in the plot's colour, centred on the plot area's height.
    p.save();
    p.setPen(m_colour);
    p.translate(0, area.center().y());
    p.rotate(-90);
    p.drawText(QRectF(-area.height() / 2, 0, area.height(), m_unitWidth), Qt::AlignCenter, m_unit);
    p.restore();

    if (m_points.isEmpty())
        return;
    // The line, and the dots, may reach a dot's radius past the plot area (the newest
    // reading lies on its right edge): not cut there.
    p.setClipRect(area.adjusted(-kDotRadius - 1, -kDotRadius - 1, kDotRadius + 1, kDotRadius + 1));
    p.setRenderHint(QPainter::Antialiasing);
    QPolygonF line;
    line.reserve(m_points.size());
    for (const QPointF &point : std::as_const(m_points))
        line << QPointF(xOf(point.x()), yOf(point.y()));
    // A cosmetic pen one pixel wide: the painter's fast path for antialiased lines.
    QPen pen(m_colour, 1);
    pen.setCosmetic(true);
    p.setPen(pen);
    p.drawPolyline(line);
    if (showsDots()) {
        p.setPen(Qt::NoPen);
        p.setBrush(m_colour);
        for (const QPointF &at : std::as_const(line))
            p.drawEllipse(at, kDotRadius, kDotRadius);
    }
}

} // namespace app
