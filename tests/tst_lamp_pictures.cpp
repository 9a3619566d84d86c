#include "lamp_pictures.h"

#include <QTest>

#include <array>

// The three status lamps against their pixel map, drawn here by hand from the lamp's
// description: a disc with these spans of columns per row, a 1-pixel outline along its rim,
// a 2 x 2 highlight at rows 5-6 and columns 5-6, and the pixels just outside each step of the
// outline. Legend: '.' outside, 'o' outline, '~' just outside a step, 'f' fill, 'h' highlight.
class tst_lamp_pictures : public QObject
{
    Q_OBJECT

    static constexpr std::array<const char *, 16> kMap{{
        "................",
        "....~oooooo~....",
        "...~offffffo~...",
        "..~offffffffo~..",
        ".~offffffffffo~.",
        ".offfhhfffffffo.",
        ".offfhhfffffffo.",
        ".offffffffffffo.",
        ".offffffffffffo.",
        ".offffffffffffo.",
        ".offffffffffffo.",
        ".~offffffffffo~.",
        "..~offffffffo~..",
        "...~offffffo~...",
        "....~oooooo~....",
        "................",
    }};

    // Rows 1 and 14 span columns 5-10, 2 and 13 4-11, 3 and 12 3-12, 4 and 11 2-13, 5-10 1-14.
    static std::pair<int, int> discSpan(int row)
    {
        switch (row) {
        case 1:
        case 14:
            return {5, 10};
        case 2:
        case 13:
            return {4, 11};
        case 3:
        case 12:
            return {3, 12};
        case 4:
        case 11:
            return {2, 13};
        default:
            return row >= 5 && row <= 10 ? std::pair{1, 14} : std::pair{-1, -2};
        }
    }

private slots:
    // The hand-drawn map is the described disc: guards the map itself against a slip.
    void mapHasTheDescribedDisc()
    {
        for (int row = 0; row < 16; ++row) {
            const auto [first, last] = discSpan(row);
            for (int column = 0; column < 16; ++column) {
                const bool inMapDisc = QByteArray("ofh").contains(kMap[row][column]);
                QCOMPARE(inMapDisc, column >= first && column <= last);
            }
        }
    }

    void pixelsMatchTheMap_data()
    {
        QTest::addColumn<app::Lamp>("lamp");
        QTest::addColumn<QRgb>("outside");
        QTest::addColumn<QRgb>("outline");
        QTest::addColumn<QRgb>("step");
        QTest::addColumn<QRgb>("fill");
        QTest::addColumn<QRgb>("highlight");

        const QRgb transparent = qRgba(0, 0, 0, 0);
        // The red lamp has no step pixels: they are outside, and transparent like it.
        QTest::newRow("red") << app::Lamp::NotConnected << transparent << qRgb(0x00, 0x00, 0x00)
                             << transparent << qRgb(0xFF, 0x00, 0x00) << qRgb(0xFF, 0xFF, 0xFF);
        QTest::newRow("yellow") << app::Lamp::Yellow << qRgb(0xD4, 0xD0, 0xC8)
                                << qRgb(0x1F, 0x1E, 0x00) << qRgb(0xDA, 0xD4, 0xAA)
                                << qRgb(0xFA, 0xEE, 0x02) << qRgb(0xFE, 0xFD, 0xDF);
        QTest::newRow("green") << app::Lamp::Connected << qRgb(0xD4, 0xD0, 0xC8)
                               << qRgb(0x56, 0xA2, 0x02) << qRgb(0x77, 0xCE, 0x1B)
                               << qRgb(0x28, 0xFA, 0x02) << qRgb(0xFF, 0xFF, 0xFF);
    }

    void pixelsMatchTheMap()
    {
        QFETCH(app::Lamp, lamp);
        QFETCH(QRgb, outside);
        QFETCH(QRgb, outline);
        QFETCH(QRgb, step);
        QFETCH(QRgb, fill);
        QFETCH(QRgb, highlight);

        const QImage picture = app::lampPicture(lamp).convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(picture.size(), QSize(16, 16));

        QStringList wrong;
        for (int row = 0; row < 16; ++row) {
            for (int column = 0; column < 16; ++column) {
                QRgb expected = outside;
                switch (kMap[row][column]) {
                case 'o':
                    expected = outline;
                    break;
                case '~':
                    expected = step;
                    break;
                case 'f':
                    expected = fill;
                    break;
                case 'h':
                    expected = highlight;
                    break;
                }
                const QRgb actual = picture.pixel(column, row);
                // Every fully transparent pixel is the same, whatever colour it carries.
                const bool same = qAlpha(expected) == 0 ? qAlpha(actual) == 0 : actual == expected;
                if (!same) {
                    wrong << QStringLiteral("row %1 column %2: %3 instead of %4")
                                 .arg(row)
                                 .arg(column)
                                 .arg(actual, 8, 16, QLatin1Char('0'))
                                 .arg(expected, 8, 16, QLatin1Char('0'));
                }
            }
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(tst_lamp_pictures)
#include "tst_lamp_pictures.moc"
