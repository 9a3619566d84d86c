// Draws the program icon, a CO2 gauge, into PNG files at the sizes that desktops ask for:
//   co2tool-16.png ... co2tool-256.png in the folder given as the only argument.
// The PNG files are kept in the source tree and compiled into the program as a resource;
// after a change here, rebuild them with `cmake --build build --target program-icons`.

#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

namespace {

// Everything is drawn on a 256-unit square; small sizes keep lines at least about a pixel and
// a half wide, and leave out the "CO2" caption, which they could not show legibly.
void drawIcon(QPainter &p, int size)
{
    const qreal unit = size / 256.0;
    const auto atLeast = [unit](qreal units, qreal pixels) { return qMax(units, pixels / unit); };
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(unit, unit);

    // The module: a rounded square in slate blue; small sizes fill the whole square, so that
    // its edges fall on pixel boundaries.
    const qreal margin = size <= 32 ? 0 : 8;
    const QRectF body(margin, margin, 256 - 2 * margin, 256 - 2 * margin);
    QLinearGradient shade(body.topLeft(), body.bottomLeft());
    shade.setColorAt(0, QColor(0x2F7FA6));
    shade.setColorAt(1, QColor(0x17475F));
    p.setPen(Qt::NoPen);
    p.setBrush(shade);
    const qreal corner = size <= 24 ? 36 : 44;
    p.drawRoundedRect(body, corner, corner);

    // The dial: an arc from low (green) over medium (yellow) to high (red) concentration.
    const bool caption = size >= 48;
    const QPointF centre(128, caption ? 140 : 150);
    const qreal radius = caption ? 86 : 92;
    const QRectF dial(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    const qreal band = atLeast(30, 3);
    struct Segment
    {
        int from;
        int span;
        QRgb colour;
    };
    // Angles in degrees, counter-clockwise from three o'clock; the arc runs from 200 to -20.
    const Segment segments[] = {{200, -110, 0x43C02A}, {90, -60, 0xF4C81A}, {30, -50, 0xE8412C}};
    for (const Segment &segment : segments) {
        p.setPen(QPen(QColor(segment.colour), band, Qt::SolidLine, Qt::FlatCap));
        p.drawArc(dial, segment.from * 16, segment.span * 16);
    }

    // The needle, pointing into the yellow, and its hub.
    const qreal needleAngle = qDegreesToRadians(58.0);
    const QPointF tip
        = centre + QPointF(std::cos(needleAngle), -std::sin(needleAngle)) * (radius - 6);
    p.setPen(QPen(Qt::white, atLeast(14, 1.6), Qt::SolidLine, Qt::RoundCap));
    p.drawLine(centre, tip);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    const qreal hub = atLeast(20, 1.8);
    p.drawEllipse(centre, hub, hub);

    if (caption) {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setBold(true);
        font.setPixelSize(58);
        p.setFont(font);
        p.setPen(Qt::white);
        const QString co = QStringLiteral("CO");
        const QFontMetricsF metrics(font);
        QFont small = font;
        small.setPixelSize(36);
        const qreal width
            = metrics.horizontalAdvance(co) + QFontMetricsF(small).horizontalAdvance('2');
        const qreal left = 128 - width / 2;
        const qreal baseline = 226;
        p.drawText(QPointF(left, baseline), co);
        p.setFont(small);
        p.drawText(QPointF(left + metrics.horizontalAdvance(co), baseline + 10),
                   QStringLiteral("2"));
    }
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    for (const int size : {16, 24, 32, 48, 256}) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        drawIcon(painter, size);
        painter.end();
        const QString path
            = QStringLiteral("%1/co2tool-%2.png").arg(QString::fromLocal8Bit(argv[1])).arg(size);
        if (!image.save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
