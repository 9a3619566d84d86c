#include "plot_axes.h"

#include <QDateTime>

#include <algorithm>
#include <array>
#include <cmath>

namespace app {

namespace {

enum class Unit { Second, Minute, Hour, Day, Month, Year };

struct Step
{
    Unit unit;
    int count;
};

constexpr qint64 kSecondMs = 1000;
constexpr qint64 kMinuteMs = 60 * kSecondMs;
constexpr qint64 kHourMs = 60 * kMinuteMs;
constexpr qint64 kDayMs = 24 * kHourMs;

// Steps a reader counts in: each divides the next larger unit, so that ticks fall on the
// same times of day (or days of the month) whatever the range's start.
constexpr std::array kSteps{
    Step{Unit::Second, 1},  Step{Unit::Second, 2},  Step{Unit::Second, 5},  Step{Unit::Second, 10},
    Step{Unit::Second, 15}, Step{Unit::Second, 30}, Step{Unit::Minute, 1},  Step{Unit::Minute, 2},
    Step{Unit::Minute, 5},  Step{Unit::Minute, 10}, Step{Unit::Minute, 15}, Step{Unit::Minute, 30},
    Step{Unit::Hour, 1},    Step{Unit::Hour, 2},    Step{Unit::Hour, 3},    Step{Unit::Hour, 6},
    Step{Unit::Hour, 12},   Step{Unit::Day, 1},     Step{Unit::Day, 2},     Step{Unit::Day, 7},
    Step{Unit::Day, 14},    Step{Unit::Month, 1},   Step{Unit::Month, 3},   Step{Unit::Month, 6},
    Step{Unit::Year, 1},    Step{Unit::Year, 2},    Step{Unit::Year, 5},    Step{Unit::Year, 10},
    Step{Unit::Year, 50},   Step{Unit::Year, 100},
};

qint64 nominalMs(const Step &step)
{
    switch (step.unit) {
    case Unit::Second:
        return step.count * kSecondMs;
    case Unit::Minute:
        return step.count * kMinuteMs;
    case Unit::Hour:
        return step.count * kHourMs;
    case Unit::Day:
        return step.count * kDayMs;
    case Unit::Month:
        return step.count * 30 * kDayMs;
    case Unit::Year:
        break;
    }
    return step.count * 365 * kDayMs;
}

qint64 ceilToMultiple(qint64 value, qint64 step)
{
    const qint64 q = value / step;
    const qint64 floor = (value % step != 0 && value < 0) ? q - 1 : q;
    return floor * step == value ? value : (floor + 1) * step;
}

qint64 offsetMsAt(const QTimeZone &zone, qint64 atMs)
{
    return qint64(zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(atMs, QTimeZone::utc())))
           * kSecondMs;
}

// Instants in [fromMs, toMs] at which the local clock reads a whole multiple of stepMs (a
// step that divides a day). Where the offset changes between two of them, the local time is
// taken with the offset that holds at the tick itself.
QList<qint64> clockTicks(qint64 fromMs, qint64 toMs, qint64 stepMs, const QTimeZone &zone)
{
    QList<qint64> ticks;
    qint64 at = fromMs;
    while (at <= toMs) {
        const qint64 offset = offsetMsAt(zone, at);
        const qint64 tick = ceilToMultiple(at + offset, stepMs) - offset;
        const qint64 offsetThere = offsetMsAt(zone, tick);
        if (offsetThere == offset) {
            if (tick > toMs)
                break;
            ticks << tick;
            at = tick + 1;
            continue;
        }
        // The offset changed on the way: the same round local time with the new offset, if
        // that offset holds there; else that local time does not exist (the hour skipped in
        // spring), and the search goes on after it.
        const qint64 retried = ceilToMultiple(at + offsetThere, stepMs) - offsetThere;
        if (retried >= at && offsetMsAt(zone, retried) == offsetThere) {
            if (retried > toMs)
                break;
            ticks << retried;
            at = retried + 1;
        } else {
            at = std::max(tick, retried);
        }
    }
    return ticks;
}

// Local midnights (the first instant of the day where a zone skips midnight) in
// [fromMs, toMs] of the days that start a step: every count-th day of the month from the 1st
// (a day too near the next 1st is left out), the first of every count-th month, of every
// count-th year.
QList<qint64> calendarTicks(qint64 fromMs, qint64 toMs, const Step &step, const QTimeZone &zone)
{
    QList<qint64> ticks;
    const QDate last = QDateTime::fromMSecsSinceEpoch(toMs, zone).date();
    QDate day = QDateTime::fromMSecsSinceEpoch(fromMs, zone).date();
    if (step.unit != Unit::Day)
        day = QDate(day.year(), day.month(), 1);
    while (day <= last) {
        bool starts = false;
        switch (step.unit) {
        case Unit::Day:
            starts = (day.day() - 1) % step.count == 0
                     && (day.day() == 1 || 2 * (day.daysInMonth() - day.day() + 1) >= step.count);
            break;
        case Unit::Month:
            starts = (day.month() - 1) % step.count == 0;
            break;
        default:
            starts = day.month() == 1 && day.year() % step.count == 0;
            break;
        }
        if (starts) {
            const qint64 at = day.startOfDay(zone).toMSecsSinceEpoch();
            if (at >= fromMs && at <= toMs)
                ticks << at;
        }
        day = step.unit == Unit::Day ? day.addDays(1) : day.addMonths(1);
    }
    return ticks;
}

QString labelOf(qint64 atMs, const Step &step, const QTimeZone &zone)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(atMs, zone);
    switch (step.unit) {
    case Unit::Second:
        return local.toString(QStringLiteral("HH:mm:ss"));
    case Unit::Minute:
    case Unit::Hour:
        // A new day is named where it begins.
        if (local == local.date().startOfDay(zone))
            return local.toString(QStringLiteral("MM-dd"));
        return local.toString(QStringLiteral("HH:mm"));
    case Unit::Day:
        return local.toString(QStringLiteral("MM-dd"));
    case Unit::Month:
        return local.toString(QStringLiteral("yyyy-MM"));
    case Unit::Year:
        break;
    }
    return local.toString(QStringLiteral("yyyy"));
}

} // namespace

TimeTicks timeTicks(const record::TimeRange &range, int widthPx, const QTimeZone &zone,
                    int minGapPx)
{
    const qint64 spanMs = std::max<qint64>(1, range.toMs - range.fromMs);
    const double pxPerMs = double(std::max(1, widthPx)) / double(spanMs);
    const auto fits = std::find_if(kSteps.begin(), kSteps.end(), [&](const Step &s) {
        return double(nominalMs(s)) * pxPerMs >= minGapPx;
    });
    const Step step = fits != kSteps.end() ? *fits : kSteps.back();

    TimeTicks result;
    result.stepMs = nominalMs(step);
    const QList<qint64> at = step.unit <= Unit::Hour
                                 ? clockTicks(range.fromMs, range.toMs, result.stepMs, zone)
                                 : calendarTicks(range.fromMs, range.toMs, step, zone);
    for (const qint64 t : at)
        result.ticks << TimeTick{t, labelOf(t, step, zone)};
    return result;
}

int ValueScale::tickCount() const
{
    return int(std::lround((max - min) / step)) + 1;
}

QString ValueScale::labelAt(int i) const
{
    // Rounded to the decimals shown, so that no "-0" appears just below zero.
    const double value = tickAt(i);
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::round(value * scale) / scale;
    return QString::number(rounded == 0 ? 0.0 : rounded, 'f', decimals);
}

ValueScale valueScale(double low, double high, double leastSpan)
{
    if (high < low)
        std::swap(low, high);
    leastSpan = std::max(leastSpan, 1e-9);
    if (high - low < leastSpan) {
        const double middle = (low + high) / 2;
        low = middle - leastSpan / 2;
        high = middle + leastSpan / 2;
    }
    const double room = (high - low) * 0.04;
    low -= room;
    high += room;

    // At least three ticks: a step of a quarter of the span or more, rounded up to 1, 2 or 5
    // times a power of ten.
    const double rough = (high - low) / 4;
    const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
    double step = 10 * magnitude;
    for (const double m : {1.0, 2.0, 5.0}) {
        if (m * magnitude >= rough * (1 - 1e-9)) {
            step = m * magnitude;
            break;
        }
    }
    ValueScale s;
    s.step = step;
    s.min = std::floor(low / step + 1e-9) * step;
    s.max = std::ceil(high / step - 1e-9) * step;
    s.decimals = std::max(0, int(-std::floor(std::log10(step) + 1e-9)));
    return s;
}

} // namespace app
