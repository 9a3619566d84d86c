#pragma once

// Where the trend's plots put their ticks, as pure functions of what is shown: the time axis
// on round local times for the span and the room, the value axis on round numbers. The plots
// only draw what these give; tests check them with tables of spans, widths and zones.

#include "record/history.h"

#include <QList>
#include <QString>
#include <QTimeZone>

namespace app {

// One tick of the time axis: its instant and its label in the zone's local time.
struct TimeTick
{
    qint64 atMs = 0;
    QString label;

    friend bool operator==(const TimeTick &, const TimeTick &) = default;
};

struct TimeTicks
{
    qint64 stepMs = 0; // the nominal step: a day and a month are counted as 24 h and 30 days
    QList<TimeTick> ticks;
};

// Least room between two time ticks, in pixels, for labels such as "10:35:20".
constexpr int kTimeTickGapPx = 90;

// The ticks of a time axis widthPx pixels wide over range, in the zone's local time: on
// whole multiples of the step in the local clock (every 10 s, 1, 2, 5, 10 minutes, hours
// dividing a day), on local midnights for days, the first of the month for months, with the
// least step that keeps ticks at least minGapPx apart. A change of the zone's offset (daylight
// saving) moves the ticks with the clock on the wall: an hour that does not exist gets no
// tick. Labels: "HH:mm:ss" for steps under a minute; "HH:mm", or "MM-dd" at a midnight, up to
// hours; "MM-dd" for days, "yyyy-MM" for months, "yyyy" for years.
TimeTicks timeTicks(const record::TimeRange &range, int widthPx, const QTimeZone &zone,
                    int minGapPx = kTimeTickGapPx);

// A value axis: from min to max in ticks step apart, on round numbers.
struct ValueScale
{
    double min = 0;
    double max = 1;
    double step = 1;
    int decimals = 0; // what its labels need to tell the ticks apart

    int tickCount() const;
    double tickAt(int i) const { return min + i * step; }
    QString labelAt(int i) const;

    friend bool operator==(const ValueScale &, const ValueScale &) = default;
};

// The axis for values from low to high: at least leastSpan high (a settled reading does not
// blow its noise up to the whole plot), a little room above and below, steps of 1, 2 or 5
// times a power of ten, three to six ticks.
ValueScale valueScale(double low, double high, double leastSpan);

} // namespace app
