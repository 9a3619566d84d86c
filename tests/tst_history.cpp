/*
 * Checks the bounded store of timed measurements and what a trend reads from it: reduced point
 * series, time spans and statistics. Samples written as short rows become measurements, are
 * appended to a fresh history, and the answers are compared with expected values. Small cases have
 * those values written in tables; large ones, where the ring has wrapped, recompute them by a
 * plain scan through the history's own accessors. Every test builds its own history, so none
 * depends on another.
 */
#include "record/history.h"

#include <QRandomGenerator>
#include <QTest>

#include <cmath>

using namespace record;
using module::Quantity;

// Table cells are held through Qt's meta-type system, which is how addColumn and QFETCH pass these
// types from a _data slot to its test.
Q_DECLARE_METATYPE(Quantity)
Q_DECLARE_METATYPE(TimeRange)
Q_DECLARE_METATYPE(Span)

namespace {

// A sample as the tests write it: time and the four raw registers, -1 for one the reply
// did not carry.
struct S
{
    qint64 t;
    int co2, temperature = -1, humidity = -1, illuminance = -1;
};

// The array order has to match the numbering of the quantities, as the loop index serves for both.
// A negative value leaves its register unset, while 0 is stored as a real reading.
module::Measurement measurement(const S &s)
{
    module::Measurement m;
    const int raw[] = {s.co2, s.temperature, s.humidity, s.illuminance};
    for (int q = 0; q < module::kQuantityCount; ++q) {
        if (raw[q] >= 0)
            m.raw[std::size_t(q)] = quint16(raw[q]);
    }
    return m;
}

// Appends in list order without sorting, so a test can hand over times that run backwards.
void fill(History &h, const QList<S> &samples)
{
    for (const S &s : samples)
        h.append(s.t, measurement(s));
}

// What decimation must give, worked out the long way: every held sample of the quantity,
// column by column.
QList<QPointF> decimatedByHand(const History &h, Quantity q, const TimeRange &r, int columns)
{
    // Scans the whole history once for each column: slow, but simple enough to serve as the
    // reference. Each column gives no point, one or two.
    QList<QPointF> points;
    const double width = double(r.toMs - r.fromMs) / columns;
    for (int c = 0; c < columns; ++c) {
        // Times are whole milliseconds, so a fractional boundary is rounded up to the first one
        // inside the column. Over [0, 1000] with 3 columns the width is 333.3, and the columns
        // cover 0 to 333, 334 to 666 and 667 to 1000.
        const qint64 from = r.fromMs + qint64(std::ceil(width * c));
        // The upper bound is exclusive, so the last column gets one millisecond more to take in a
        // sample exactly at toMs.
        const qint64 to
            = c == columns - 1 ? r.toMs + 1 : r.fromMs + qint64(std::ceil(width * (c + 1)));
        std::optional<qsizetype> lowest, highest;
        for (qsizetype i = 0; i < h.size(); ++i) {
            const auto raw = h.measurementAt(i).rawOf(q);
            if (!raw || h.timeAt(i) < from || h.timeAt(i) >= to)
                continue;
            // The strict comparisons, here and for the highest, keep the earliest of equal values.
            if (!lowest || *raw < *h.measurementAt(*lowest).rawOf(q))
                lowest = i;
            if (!highest || *raw > *h.measurementAt(*highest).rawOf(q))
                highest = i;
        }
        if (!lowest)
            continue;
        const auto point = [&](qsizetype i) {
            return QPointF(double(h.timeAt(i)), *h.measurementAt(i).valueOf(q));
        };
        // Samples are held in time order, so the smaller index is the earlier point, whichever of
        // the two extremes it is.
        points << point(std::min(*lowest, *highest));
        // When one sample is both lowest and highest it is drawn once, not twice.
        if (*lowest != *highest)
            points << point(std::max(*lowest, *highest));
    }
    return points;
}

} // namespace

// The trend's history: the ring of samples, the decimated series a view draws, the spans and
// the statistics beside the plots.
class tst_history : public QObject
{
    Q_OBJECT

private slots:
    void decimation_data()
    {
        QTest::addColumn<QList<S>>("samples");
        QTest::addColumn<Quantity>("quantity");
        QTest::addColumn<TimeRange>("range");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QList<QPointF>>("points");

        // Ten columns of 100 ms over [0, 1000].
        const TimeRange tenths{0, 1000};
        QTest::newRow("few samples: each one kept")
            << QList<S>{{50, 400}, {150, 410}, {250, 405}} << Quantity::Co2 << tenths << 10
            << QList<QPointF>{{50, 400}, {150, 410}, {250, 405}};
        // All five samples fall in the first column, 0 to 99. The highest, 500 at 10, comes before
        // the lowest, 300 at 20; the other three are dropped, the column's first and last among
        // them.
        QTest::newRow("a column's minimum and maximum, in time order")
            << QList<S>{{0, 420}, {10, 500}, {20, 300}, {30, 450}, {99, 410}} << Quantity::Co2
            << tenths << 10 << QList<QPointF>{{10, 500}, {20, 300}};
        QTest::newRow("minimum first")
            << QList<S>{{100, 420}, {110, 300}, {120, 500}, {130, 450}} << Quantity::Co2 << tenths
            << 10 << QList<QPointF>{{110, 300}, {120, 500}};
        // The same sample is minimum and maximum, so the column gives a single point.
        QTest::newRow("equal values: the first of them")
            << QList<S>{{100, 420}, {110, 420}, {120, 420}} << Quantity::Co2 << tenths << 10
            << QList<QPointF>{{100, 420}};
        // Registers hold hundredths of a degree: 2350 becomes 23.5.
        QTest::newRow("scaled to the unit")
            << QList<S>{{0, 400, 2350}, {500, 400, 2412}} << Quantity::Temperature << tenths << 10
            << QList<QPointF>{{0, 23.5}, {500, 24.12}};
        QTest::newRow("a register the reply did not carry adds no point")
            << QList<S>{{0, 400, 2350}, {100, 410}, {200, 420, 2360}} << Quantity::Temperature
            << tenths << 10 << QList<QPointF>{{0, 23.5}, {200, 23.6}};
        // The sample at 1000 belongs to the tenth column, which therefore covers 900 to 1000 with
        // both ends.
        QTest::newRow("outside the range left out, both ends included")
            << QList<S>{{-1, 1}, {0, 2}, {1000, 3}, {1001, 4}} << Quantity::Co2 << tenths << 10
            << QList<QPointF>{{0, 2}, {1000, 3}};
        QTest::newRow("a column's start belongs to it")
            << QList<S>{{99, 1}, {100, 2}} << Quantity::Co2 << tenths << 10
            << QList<QPointF>{{99, 1}, {100, 2}};
        QTest::newRow("empty range")
            << QList<S>{{0, 1}} << Quantity::Co2 << TimeRange{10, 20} << 10 << QList<QPointF>{};
        // The single column keeps 9 at 300 and 1 at 600; the samples at either end of the range
        // are not kept for their own sake.
        QTest::newRow("one column for all")
            << QList<S>{{0, 5}, {300, 9}, {600, 1}, {900, 7}} << Quantity::Co2 << tenths << 1
            << QList<QPointF>{{300, 9}, {600, 1}};
    }
    void decimation()
    {
        QFETCH(QList<S>, samples);
        QFETCH(Quantity, quantity);
        QFETCH(TimeRange, range);
        QFETCH(int, columns);
        QFETCH(QList<QPointF>, points);
        History h(1024);
        fill(h, samples);
        QCOMPARE(h.decimated(quantity, range, columns), points);
    }

    // Many samples, some without CO2, over many summary blocks and after the ring has
    // wrapped: every column's minimum and maximum survive, at their own times, whatever the
    // range and the number of columns.
    void decimationKeepsEveryColumnsExtremes_data()
    {
        // Samples come about 50 ms apart, so a range up to samples * 50 covers them all.
        QTest::addColumn<int>("capacity");
        QTest::addColumn<int>("samples");
        QTest::addColumn<int>("columns");
        QTest::addColumn<TimeRange>("range");
        QTest::newRow("not yet wrapped") << 4096 << 3000 << 37 << TimeRange{0, 3000 * 50};
        // Ten thousand samples into a ring of 4096 leave those from number 5904 on, so the columns
        // before about 295,200 ms have to come out empty.
        QTest::newRow("wrapped, all") << 4096 << 10'000 << 700 << TimeRange{0, 10'000 * 50};
        // Sample times are multiples of 10 ms. The offsets of 3 and 7 put both ends of the range
        // between samples, and the columns, some 375.2 ms wide, start at fractional times.
        QTest::newRow("wrapped, a slice")
            << 4096 << 10'000 << 333 << TimeRange{7'001 * 50 + 3, 9'500 * 50 - 7};
        // Columns are 22.5 ms wide and samples about 50 ms apart, so many columns hold nothing and
        // must add no point.
        QTest::newRow("more columns than samples") << 640 << 900 << 2000 << TimeRange{0, 900 * 50};
    }
    void decimationKeepsEveryColumnsExtremes()
    {
        QFETCH(int, capacity);
        QFETCH(int, samples);
        QFETCH(int, columns);
        QFETCH(TimeRange, range);
        History h(capacity);
        // A fixed seed gives the same samples on every run, so a failure can be repeated.
        QRandomGenerator random(7);
        for (int i = 0; i < samples; ++i) {
            // Runs of equal values and gaps, as a sensor and an operator give them.
            const int co2 = random.bounded(10) == 0 ? -1 : 400 + random.bounded(40);
            // The shift of 0, 10 or 20 ms is less than the 50 ms step, so times still rise. CO2
            // has only 40 possible values, which makes equal extremes within a column likely.
            h.append(qint64(i) * 50 + random.bounded(3) * 10,
                     measurement({0, co2, random.bounded(3000)}));
        }
        // The full point lists must agree, in order and number as well as in values. CO2 has gaps
        // and temperature has none, so both cases are covered.
        QCOMPARE(h.decimated(Quantity::Co2, range, columns),
                 decimatedByHand(h, Quantity::Co2, range, columns));
        QCOMPARE(h.decimated(Quantity::Temperature, range, columns),
                 decimatedByHand(h, Quantity::Temperature, range, columns));
    }

    // The fixed spans end now and ignore the samples. The whole span starts at the first sample or
    // one minute ago, whichever is earlier, and ends now or at the last sample, whichever is
    // later.
    void spans_data()
    {
        QTest::addColumn<QList<S>>("samples");
        QTest::addColumn<Span>("span");
        QTest::addColumn<TimeRange>("range");
        const qint64 now = 1'800'000'000'000;
        const QList<S> twoHours{{now - 7'200'000, 1}, {now - 1000, 2}};
        QTest::newRow("1 min") << twoHours << Span::OneMinute << TimeRange{now - 60'000, now};
        QTest::newRow("10 min") << twoHours << Span::TenMinutes << TimeRange{now - 600'000, now};
        QTest::newRow("1 h") << twoHours << Span::OneHour << TimeRange{now - 3'600'000, now};
        QTest::newRow("all: from the first sample")
            << twoHours << Span::All << TimeRange{now - 7'200'000, now};
        QTest::newRow("all, empty: the last minute")
            << QList<S>{} << Span::All << TimeRange{now - 60'000, now};
        QTest::newRow("all, younger than a minute: the last minute")
            << QList<S>{{now - 5000, 1}} << Span::All << TimeRange{now - 60'000, now};
        QTest::newRow("all, samples after now (the clock was set back): up to them")
            << QList<S>{{now - 120'000, 1}, {now + 5000, 2}} << Span::All
            << TimeRange{now - 120'000, now + 5000};
    }
    void spans()
    {
        QFETCH(QList<S>, samples);
        QFETCH(Span, span);
        QFETCH(TimeRange, range);
        History h(64);
        fill(h, samples);
        // This literal must stay equal to the now of the table, from which the expected ranges are
        // worked out.
        QCOMPARE(spanRange(span, 1'800'000'000'000, h), range);
    }

    void statistics_data()
    {
        QTest::addColumn<QList<S>>("samples");
        QTest::addColumn<Quantity>("quantity");
        QTest::addColumn<TimeRange>("range");
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<double>>("lastMinMaxMean");
        QTest::addColumn<double>("deviation"); // -1: none
        const TimeRange all{0, 100'000};
        // Deviations from 415: -15, -5, 5, 15; squares 500 over n - 1 = 3.
        QTest::newRow("CO2") << QList<S>{{0, 400}, {1, 420}, {2, 430}, {3, 410}} << Quantity::Co2
                             << all << 4 << QList<double>{410, 400, 430, 415}
                             << std::sqrt(500.0 / 3);
        // Both values lie 0.05 from the mean of 23.55: squares 0.005 over n - 1 = 1.
        QTest::newRow("temperature in °C")
            << QList<S>{{0, 0, 2350}, {1, 0, 2360}} << Quantity::Temperature << all << 2
            << QList<double>{23.6, 23.5, 23.6, 23.55} << std::sqrt(0.005);
        // Equal samples do have a deviation, and it is 0; only with fewer than two samples is
        // there none.
        QTest::newRow("settled: no deviation")
            << QList<S>{{0, 450}, {1, 450}, {2, 450}} << Quantity::Co2 << all << 3
            << QList<double>{450, 450, 450, 450} << 0.0;
        // With one sample n - 1 is 0, so there is no deviation to give, while last, minimum,
        // maximum and mean are all that sample.
        QTest::newRow("one sample: no deviation")
            << QList<S>{{0, 0, -1, 4512}} << Quantity::Humidity << all << 1
            << QList<double>{45.12, 45.12, 45.12, 45.12} << -1.0;
        // 900 and 100 lie outside 10 to 30 and the sample at 20 has no CO2, which leaves 400 and
        // 500. Each is 50 from the mean: squares 5000 over 1.
        QTest::newRow("only the span's samples, only those carrying the quantity")
            << QList<S>{{0, 900}, {10, 400, 2500}, {20, -1, 2600}, {30, 500}, {40, 100}}
            << Quantity::Co2 << TimeRange{10, 30} << 2 << QList<double>{500, 400, 500, 450}
            << std::sqrt(5000.0);
        // The deviations from the mean are 1/3, 1/3 and -2/3: squares 2/3 over n - 1 = 2 gives
        // 1/3. At this size a small rounding loss in the sums would show.
        QTest::newRow("the largest register value, exactly")
            << QList<S>{{0, 65535}, {1, 65535}, {2, 65534}} << Quantity::Co2 << all << 3
            << QList<double>{65534, 65534, 65535, 65535 - 1.0 / 3} << std::sqrt(1.0 / 3);
        QTest::newRow("none in the span") << QList<S>{{0, 400}} << Quantity::Co2 << TimeRange{1, 5}
                                          << 0 << QList<double>{} << -1.0;
    }
    void statistics()
    {
        QFETCH(QList<S>, samples);
        QFETCH(Quantity, quantity);
        QFETCH(TimeRange, range);
        QFETCH(int, count);
        QFETCH(QList<double>, lastMinMaxMean);
        QFETCH(double, deviation);
        History h(64);
        fill(h, samples);
        const SeriesStatistics st = h.statistics(quantity, range);
        QCOMPARE(st.count, count);
        // Without samples only the count is defined for this test; the row's list of expected
        // values is empty.
        if (count == 0)
            return;
        QCOMPARE(QList<double>({st.last, st.minimum, st.maximum, st.mean}), lastMinMaxMean);
        // A negative expectation stands for no deviation, which has to be an empty optional and
        // not 0.
        if (deviation < 0) {
            QVERIFY(!st.standardDeviation);
        } else {
            QVERIFY(st.standardDeviation);
            // Seventeen significant digits identify a double exactly, so a failure shows even a
            // tiny difference.
            QVERIFY2(std::abs(*st.standardDeviation - deviation) < 1e-9,
                     qPrintable(QString::number(*st.standardDeviation, 'g', 17)));
        }
    }

    // Over summary blocks and a wrapped ring, the statistics are those of the samples held.
    void statisticsOfManySamples()
    {
        // One sample a millisecond, 1000 into a ring of 256, leaves the times 744 to 999. The
        // range 800 to 970 lies inside them, so samples are left out at both ends.
        History h(256);
        QRandomGenerator random(3);
        for (int i = 0; i < 1000; ++i)
            h.append(i,
                     measurement({0, random.bounded(10) == 0 ? -1 : 400 + random.bounded(1000)}));
        const TimeRange range{800, 970};
        // The starting extremes lie outside the possible values, 400 to 1399, so the first sample
        // counted replaces both.
        double sum = 0, squares = 0, low = 1e9, high = -1, last = -1;
        int n = 0;
        for (qsizetype i = 0; i < h.size(); ++i) {
            const auto v = h.measurementAt(i).valueOf(Quantity::Co2);
            if (!v || h.timeAt(i) < range.fromMs || h.timeAt(i) > range.toMs)
                continue;
            ++n;
            sum += *v;
            low = std::min(low, *v);
            high = std::max(high, *v);
            last = *v;
        }
        const double mean = sum / n;
        // A second pass, because the squares need the finished mean. It must select exactly the
        // samples of the first.
        for (qsizetype i = 0; i < h.size(); ++i) {
            const auto v = h.measurementAt(i).valueOf(Quantity::Co2);
            if (v && h.timeAt(i) >= range.fromMs && h.timeAt(i) <= range.toMs)
                squares += (*v - mean) * (*v - mean);
        }
        const SeriesStatistics st = h.statistics(Quantity::Co2, range);
        QCOMPARE(st.count, n);
        QCOMPARE(QList<double>({st.last, st.minimum, st.maximum}),
                 QList<double>({last, low, high}));
        QVERIFY(std::abs(st.mean - mean) < 1e-9);
        QVERIFY(std::abs(*st.standardDeviation - std::sqrt(squares / (n - 1))) < 1e-9);
    }

    // Past its capacity the ring drops its oldest samples, one for each new one.
    void ringDropsTheOldest()
    {
        // Of 200 samples the first 72 are dropped, so the values 72 to 199 remain, at 1072 to 1199
        // ms.
        History h(128);
        QCOMPARE(h.capacity(), 128);
        for (int i = 0; i < 200; ++i)
            h.append(1000 + i, measurement({0, i}));
        QCOMPARE(h.size(), 128);
        // The count of appended samples includes those already dropped, unlike the size.
        QCOMPARE(h.appendedCount(), 200);
        QCOMPARE(*h.firstTimeMs(), 1000 + 72);
        QCOMPARE(*h.lastTimeMs(), 1000 + 199);
        QCOMPARE(h.measurementAt(0).rawOf(Quantity::Co2), quint16(72));
        // The range takes in the times of dropped samples too, so a minimum below 72 would mean
        // that one of them still counted.
        QCOMPARE(h.statistics(Quantity::Co2, {0, 5000}).minimum, 72.0);
        h.clear();
        QVERIFY(h.isEmpty());
        QCOMPARE(h.decimated(Quantity::Co2, {0, 5000}, 10), QList<QPointF>{});
    }

    // A day of polling at 50 ms, and the memory it may take at most; statistics exact when
    // their sums pass 64 bits (n times the sum of squares is about 1e22 here).
    void capacityOfADay()
    {
        History h;
        // 24 hours of 3600 seconds at 20 samples a second: 1,728,000.
        QVERIFY(h.capacity() >= 24 * 3600 * 20);
        qInfo("capacity %lld samples in %.1f MB", qlonglong(h.capacity()), h.memoryBytes() / 1e6);
        QVERIFY(h.memoryBytes() <= 100'000'000);

        const qint64 n = h.capacity();
        // Ten more than fit, so the ring wraps and the oldest sample held is number 10, at 500 ms.
        for (qint64 i = 0; i < n + 10; ++i)
            h.append(i * 50, measurement({0, i % 2 ? 65535 : 65534}));
        QCOMPARE(h.size(), n);
        QCOMPARE(*h.firstTimeMs(), 10 * 50);
        const SeriesStatistics st = h.statistics(Quantity::Co2, {0, (n + 10) * 50});
        QCOMPARE(st.count, n);
        // The two values alternate, and an even number held has as many of one as of the other,
        // which puts the mean exactly halfway.
        QCOMPARE(st.mean, 65534.5);
        // Each sample is 0.5 from the mean, so the squares add up to 0.25 n, divided by n - 1.
        const double deviation = std::sqrt(0.25 * double(n) / double(n - 1));
        QVERIFY2(std::abs(*st.standardDeviation - deviation) < 1e-12,
                 qPrintable(QString::number(*st.standardDeviation, 'g', 17)));
        // Checked again once full, so that memory taken while samples arrive counts against the
        // limit as well.
        QVERIFY(h.memoryBytes() <= 100'000'000);
    }

    // A measurement carrying none of the registers takes no place in the ring, not even to mark
    // its time.
    void emptyMeasurementAddsNothing()
    {
        History h(64);
        h.append(5, module::Measurement{});
        QVERIFY(h.isEmpty());
    }

    // The clock set back: the sample keeps its place at the end, at the last time.
    void timesNeverGoBack()
    {
        History h(64);
        // The second sample comes at 900, after 1000, and is held at 1000; the third is later than
        // that and keeps its own 1100.
        fill(h, {{1000, 1}, {900, 2}, {1100, 3}});
        QCOMPARE(QList<qint64>({h.timeAt(0), h.timeAt(1), h.timeAt(2)}),
                 QList<qint64>({1000, 1000, 1100}));
    }
};

QTEST_MAIN(tst_history)
#include "tst_history.moc"
