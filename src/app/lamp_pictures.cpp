#include "lamp_pictures.h"

#include <array>
#include <optional>

namespace app {

// The lamps are small pixel pictures, not drawings: each pixel is set from the tables below,
// so that the pictures look the same on every platform and at every antialiasing setting.
//
// The outline is the rim of the disc itself: the disc pixels next to a pixel outside it
// (above, below, left or right). That gives a line one pixel thin, which climbs each stair of
// the disc's edge diagonally, from one corner to the next. "Just outside each step" of that
// line are the outside pixels in the notch of a stair, touched by the outline on two sides
// (for the top-left quarter: row 1 column 4, row 2 column 3, row 3 column 2, row 4 column 1;
// the other quarters mirror it). The yellow and the green lamp paint these 16 pixels in a
// lighter shade of their outline, which smooths the stairs; the red lamp leaves them outside.

namespace {

constexpr int kSize = 16;

// The disc: its columns, first to last, in each of its rows; rows 0 and 15 lie outside.
struct Span
{
    int row;
    int first;
    int last;
};
constexpr std::array<Span, 14> kDisc{{
    {1, 5, 10},
    {2, 4, 11},
    {3, 3, 12},
    {4, 2, 13},
    {5, 1, 14},
    {6, 1, 14},
    {7, 1, 14},
    {8, 1, 14},
    {9, 1, 14},
    {10, 1, 14},
    {11, 2, 13},
    {12, 3, 12},
    {13, 4, 11},
    {14, 5, 10},
}};

// The highlight: rows 5 and 6, columns 5 and 6.
constexpr int kHighlightFirst = 5;
constexpr int kHighlightLast = 6;

struct LampColours
{
    QRgb outline;
    std::optional<QRgb> step; // just outside each step of the outline
    QRgb fill;
    QRgb highlight;
    QRgb outside;
};

constexpr QRgb opaque(QRgb rgb)
{
    return 0xFF000000u | rgb;
}

constexpr QRgb kTransparent = 0x00000000u;

LampColours coloursOf(Lamp lamp)
{
    switch (lamp) {
    case Lamp::NotConnected:
        return {.outline = opaque(0x000000),
                .step = std::nullopt,
                .fill = opaque(0xFF0000),
                .highlight = opaque(0xFFFFFF),
                .outside = kTransparent};
    case Lamp::Yellow:
        return {.outline = opaque(0x1F1E00),
                .step = opaque(0xDAD4AA),
                .fill = opaque(0xFAEE02),
                .highlight = opaque(0xFEFDDF),
                .outside = opaque(0xD4D0C8)};
    case Lamp::Connected:
        break;
    }
    return {.outline = opaque(0x56A202),
            .step = opaque(0x77CE1B),
            .fill = opaque(0x28FA02),
            .highlight = opaque(0xFFFFFF),
            .outside = opaque(0xD4D0C8)};
}

bool inDisc(int row, int column)
{
    for (const Span &span : kDisc) {
        if (span.row == row)
            return column >= span.first && column <= span.last;
    }
    return false;
}

constexpr std::array<std::array<int, 2>, 4> kNeighbours{{{-1, 0}, {1, 0}, {0, -1}, {0, 1}}};

bool onOutline(int row, int column)
{
    if (!inDisc(row, column))
        return false;
    for (const auto &[dr, dc] : kNeighbours) {
        if (!inDisc(row + dr, column + dc))
            return true;
    }
    return false;
}

bool outsideAStep(int row, int column)
{
    if (inDisc(row, column))
        return false;
    int outlineSides = 0;
    for (const auto &[dr, dc] : kNeighbours) {
        if (onOutline(row + dr, column + dc))
            ++outlineSides;
    }
    return outlineSides >= 2;
}

bool inHighlight(int row, int column)
{
    return row >= kHighlightFirst && row <= kHighlightLast && column >= kHighlightFirst
           && column <= kHighlightLast;
}

} // namespace

QImage lampPicture(Lamp lamp)
{
    const LampColours colours = coloursOf(lamp);
    QImage image(kSize, kSize, QImage::Format_ARGB32);
    for (int row = 0; row < kSize; ++row) {
        for (int column = 0; column < kSize; ++column) {
            QRgb pixel = colours.outside;
            if (inHighlight(row, column))
                pixel = colours.highlight;
            else if (onOutline(row, column))
                pixel = colours.outline;
            else if (inDisc(row, column))
                pixel = colours.fill;
            else if (colours.step && outsideAStep(row, column))
                pixel = *colours.step;
            image.setPixel(column, row, pixel);
        }
    }
    return image;
}

} // namespace app
