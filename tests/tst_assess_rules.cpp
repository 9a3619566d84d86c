// assess's rules as tables: the reading rows, the minutes of a station, the daily lows and
// the verdict, the decays and their rates, the hours, the bus, the page.

#include "assess/assessment_page.h"
#include "assess/decay_rules.h"
#include "assess/drift_rules.h"
#include "assess/exposure_rules.h"
#include "assess/reading_rows.h"
#include "assess/station_assessment.h"
#include "assess/station_history.h"

#include <QRandomGenerator>
#include <QTest>
#include <QXmlStreamReader>

#include <cmath>

using namespace assess;

namespace {

// 2026-12-07 (a Monday), 00:00 UTC, in minutes since the epoch.
const qint64 kMonday = daysFromCivil(2026, 12, 7) * kMinutesADay;

// A station's minutes from a function of the minute, every step minutes over [from, to).
std::vector<MinutePoint> minutes(qint64 from, qint64 to, const std::function<double(qint64)> &ppm,
                                 int step = 1, int offset = 0)
{
    // The end is exclusive, so from 0 to 60 in steps of 5 gives 12 points, the last at 55. The
    // function is called with the UTC minute; the offset is just stored in the point.
    std::vector<MinutePoint> points;
    for (qint64 m = from; m < to; m += step)
        points.push_back({m, offset, ppm(m)});
    return points;
}

// An office: empty air at floor, people from 8:00 to 17:00 on weekdays, the room filling and
// emptying at rate ach per hour towards floor + excess.
// lunchShare: the excess people keep up from 12:00 to 13:00 (some go to lunch);
// errorEvery: a row with an error every so many minutes (0: none).
std::vector<MinutePoint> office(int days, double floor, double excess, double ach, double noise = 0,
                                quint32 seed = 1, double lunchShare = 1, int errorEvery = 0)
{
    // A fixed seed makes the noise the same in each run, so a failing row can be repeated.
    QRandomGenerator random(seed);
    std::vector<MinutePoint> points;
    double c = floor;
    // The share of the distance to the target that is left after one minute. At 1/h it is
    // exp(-1/60), about 0.983, and after 60 minutes about 0.368 remains.
    const double k = std::exp(-ach / 60);
    for (qint64 m = 0; m < qint64(days) * kMinutesADay; ++m) {
        const qint64 ofDay = m % kMinutesADay;
        // Minute 0 is a Monday, so days 0 to 4 of each seven are the weekdays.
        const bool weekday = (m / kMinutesADay) % 7 < 5;
        const bool lunch = ofDay >= 12 * 60 && ofDay < 13 * 60;
        const double target
            = floor
              + (weekday && ofDay >= 8 * 60 && ofDay < 17 * 60 ? excess * (lunch ? lunchShare : 1)
                                                               : 0);
        // The exact solution for one minute, not an approximation. At 1/h a room at 1220 ppm with
        // a target of 420 goes to 420 + 800 * 0.983, about 1207.
        c = target + (c - target) * k;
        // Comes after the step above, so the room goes on filling or emptying behind a gap. Minute
        // 0 is an error row too whenever errorEvery is set.
        if (errorEvery && m % errorEvery == 0) {
            points.push_back({kMonday + m, 0, NAN});
            continue;
        }
        // Three uniform numbers less their mean, doubled, have a standard deviation of 1, so noise
        // is the standard deviation in ppm. The sum is bounded: noise 10 stays within 30 ppm of
        // the curve.
        const double n
            = noise
              * (random.generateDouble() + random.generateDouble() + random.generateDouble() - 1.5)
              * 2;
        points.push_back({kMonday + m, 0, std::round(c + n)});
    }
    return points;
}

} // namespace

// Table tests of the assess rules. A function ending in _data fills the table and Qt Test calls
// the function of the same name once per row; the tests without a table build their input
// themselves. Names such as dailyLows and fitLine are also those of the functions under test, so
// inside the class those need the assess:: prefix.
class TestAssessRules : public QObject
{
    Q_OBJECT

private slots:
    void rowTime_data();
    void rowTime();
    void readingRow_data();
    void readingRow();
    void header_data();
    void header();
    void historyCountsOverlapsOnce();
    void historyKeepsTheWindowOnly();
    void dailyLows_data();
    void dailyLows();
    void drift_data();
    void drift();
    void fitLine();
    void decays_data();
    void decays();
    void exposure();
    void bus_data();
    void bus();
    void rowsAndOrder();
    void page();
};

void TestAssessRules::rowTime_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("utcMs");
    QTest::addColumn<int>("offset");
    const qint64 day = daysFromCivil(2026, 12, 16) * 86'400'000;
    // 09:15:02.125 at +01:00 is 08:15:02.125 in UTC, hence the 8 in the expected sum; the offset
    // is kept beside it as 60 minutes.
    QTest::newRow("co2ctl's") << "2026-12-16T09:15:02.125+01:00" << true
                              << day + (8 * 3600 + 15 * 60 + 2) * 1000 + 125 << 60;
    QTest::newRow("UTC as +00:00") << "2026-12-16T00:00:00.000+00:00" << true << day << 0;
    QTest::newRow("Z, no fraction") << "2026-12-16T00:00:00Z" << true << day << 0;
    // Half past midnight at -05:00 is 05:30 UTC on the same date, and the fraction .5 means 500
    // ms, not 5.
    QTest::newRow("west, the day before in UTC")
        << "2026-12-16T00:30:00.5-05:00" << true << day + (5 * 3600 + 30 * 60) * 1000 + 500 << -300;
    // Digits beyond the millisecond are cut: .123456 gives 123.
    QTest::newRow("microseconds") << "2026-12-16T00:00:00.123456+00:00" << true << day + 123 << 0;
    // Without an offset the local day cannot be told, so the time is refused. The zeros in the
    // refused rows are placeholders that the test does not read.
    QTest::newRow("no offset: no day") << "2026-12-16T09:15:02.125" << false << qint64(0) << 0;
    QTest::newRow("30 February") << "2026-02-30T09:15:02+01:00" << false << qint64(0) << 0;
    QTest::newRow("hour 24") << "2026-12-16T24:00:00+01:00" << false << qint64(0) << 0;
    QTest::newRow("words") << "yesterday" << false << qint64(0) << 0;
    QTest::newRow("trailing text") << "2026-12-16T09:15:02+01:00x" << false << qint64(0) << 0;
}

void TestAssessRules::rowTime()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    // Holds the bytes that the string_view below points to, so it has to outlive the parse.
    const QByteArray bytes = text.toUtf8();
    const auto t = parseRowTime(std::string_view(bytes.constData(), bytes.size()));
    QCOMPARE(t.has_value(), valid);
    if (!valid)
        return;
    QFETCH(qint64, utcMs);
    QFETCH(int, offset);
    QCOMPARE(t->utcMs, utcMs);
    QCOMPARE(t->offsetMinutes, offset);
}

void TestAssessRules::readingRow_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("why"); // empty: a row
    QTest::addColumn<int>("co2");     // -1: a gap
    QTest::addColumn<QString>("label");
    // The carriage return of a Windows line end must not count as text in the empty error field,
    // or the row would become a gap.
    QTest::newRow("good") << QByteArray(
        "2026-12-16T09:15:02.125+01:00,COM5,3,612,23.50,45.12,301,\r")
                          << "" << 612 << "";
    // A row with an error text is still a valid row: it has a time and a station but no ppm, which
    // the table writes as -1.
    QTest::newRow("an error is a gap")
        << QByteArray("2026-12-16T09:15:02.125+01:00,COM5,3,,,,,timeout") << "" << -1 << "";
    QTest::newRow("exception") << QByteArray(
        "2026-12-16T09:15:02.125+01:00,COM5,3,,,,,exception 11")
                               << "" << -1 << "";
    QTest::newRow("a decimal ppm is rounded")
        << QByteArray("2026-12-16T09:15:02.125+01:00,COM5,3,611.6,,,,") << "" << 612 << "";
    // The field count is checked against the header's eight, although the four fields present
    // would be enough for a reading.
    QTest::newRow("too few fields") << QByteArray("2026-12-16T09:15:02.125+01:00,COM5,3,612")
                                    << "4 fields where the header has 8" << 0 << "";
    QTest::newRow("station 0") << QByteArray("2026-12-16T09:15:02.125+01:00,COM5,0,612,,,,")
                               << "station \"0\" is not 1-247" << 0 << "";
    // A row must have a value or a reason for its absence; one with neither is refused instead of
    // being taken as a gap.
    QTest::newRow("no value, no error") << QByteArray("2026-12-16T09:15:02.125+01:00,COM5,3,,,,,")
                                        << "neither co2_ppm nor error" << 0 << "";
    QTest::newRow("negative ppm") << QByteArray("2026-12-16T09:15:02.125+01:00,COM5,3,-4,,,,")
                                  << "co2_ppm \"-4\" is not 0-65535" << 0 << "";
    QTest::newRow("bad time") << QByteArray("16.12.2026 09:15,COM5,3,612,,,,")
                              << "time \"16.12.2026 09:15\" is not an ISO 8601 time with its offset"
                              << 0 << "";
    // The open quote swallows the commas after it. The message names the quote, not the lower
    // field count that follows from it.
    QTest::newRow("quote not closed")
        << QByteArray("2026-12-16T09:15:02.125+01:00,\"COM5,3,612,,,,")
        << "a quote that does not close its field" << 0 << "";
}

void TestAssessRules::readingRow()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, why);
    QFETCH(int, co2);
    const auto header = parseReadingHeader(
        "time,port,station,co2_ppm,temperature_c,humidity_rh,illuminance_lux,error");
    // Throws if the header was refused, which fails the test here and not in the row checks that
    // depend on it.
    const ReadingColumns columns = std::get<ReadingColumns>(header);
    const auto row = parseReadingRow(std::string_view(line.constData(), line.size()), columns);
    if (!why.isEmpty()) {
        QVERIFY(std::holds_alternative<QString>(row));
        QCOMPARE(std::get<QString>(row), why);
        return;
    }
    QVERIFY2(std::holds_alternative<ReadingRow>(row),
             qPrintable(std::holds_alternative<QString>(row) ? std::get<QString>(row) : QString()));
    const ReadingRow &r = std::get<ReadingRow>(row);
    QCOMPARE(r.port, std::string_view("COM5"));
    QCOMPARE(r.station, 3);
    // Zero ppm is inside the accepted range, so just a negative number in the table stands for a
    // gap.
    QCOMPARE(r.co2.has_value(), co2 >= 0);
    if (co2 >= 0)
        QCOMPARE(*r.co2, co2);
}

void TestAssessRules::header_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("why");
    QTest::addColumn<int>("label");
    // The label column is optional and -1 says that it is absent; otherwise the number is its
    // zero-based place, 8 after the eight columns of read.
    QTest::newRow("read's") << QByteArray("time,port,station,co2_ppm,temperature_c,humidity_rh,"
                                          "illuminance_lux,error\r")
                            << "" << -1;
    QTest::newRow("read --labels'")
        << QByteArray("time,port,station,co2_ppm,temperature_c,humidity_rh,illuminance_lux,error,"
                      "label")
        << "" << 8;
    // The mark must not become part of the first name, or "time" would not be found. The row also
    // shows that temperature, humidity and illuminance may be absent.
    QTest::newRow("with a byte order mark")
        << QByteArray("\xEF\xBB\xBFtime,port,station,co2_ppm,error") << "" << -1;
    // Has time, port, station and co2_ppm among its columns, so the message lists just the missing
    // one, error.
    QTest::newRow("survey's rows")
        << QByteArray("time,port,device,baud,station,coefficient,offset,alarm,co2_ppm")
        << "not a header of reading rows (time,port,station,co2_ppm,...,error): no error" << -1;
    QTest::newRow("a row")
        << QByteArray("2026-12-16T09:15:02.125+01:00,COM5,3,612,23.50,45.12,301,")
        << "not a header of reading rows (time,port,station,co2_ppm,...,error): no time, no "
           "port, no station, no co2_ppm, no error"
        << -1;
}

void TestAssessRules::header()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, why);
    QFETCH(int, label);
    const auto header = parseReadingHeader(std::string_view(line.constData(), line.size()));
    if (!why.isEmpty()) {
        QCOMPARE(std::get<QString>(header), why);
        return;
    }
    QCOMPARE(std::get<ReadingColumns>(header).label, label);
}

void TestAssessRules::historyCountsOverlapsOnce()
{
    // Two files of one station that overlap by an hour, the later one read first.
    FloorHistory floor(7);
    const qint64 t0 = kMonday * 60'000;
    // Minutes 60 to 179 are read first, then 0 to 119. The second loop repeats 60 to 119, the 60
    // rows expected as repeated.
    for (int m = 60; m < 180; ++m)
        floor.add("COM5", 3, t0 + m * 60'000, 60, 500);
    for (int m = 0; m < 120; ++m)
        floor.add("COM5", 3, t0 + m * 60'000, 60, 500);
    floor.add("COM5", 3, t0 + 200 * 60'000, 60, std::nullopt);
    QCOMPARE(floor.stations().size(), std::size_t(1));
    QCOMPARE(floor.repeatedRows(), 60);
    // Repeated rows are left out and the gap is counted: 120 + 60 + 1 = 181.
    QCOMPARE(floor.rows(), 181);
    QCOMPARE(floor.gapRows(), 1);
    const auto points = floor.stations()[0]->history.points();
    QCOMPARE(points.size(), std::size_t(181));
    // Minute 0 was read in the second loop and still comes first, so the points are in order of
    // time, not of arrival.
    QCOMPARE(points.front().minute, kMonday);
    // The reading without a value stays in the list as a point that is not good, so later rules
    // can see the gap.
    QVERIFY(!points.back().good());
    // Two readings of one minute (a read every 10 s) make its mean.
    StationHistory h;
    QVERIFY(h.add(t0, 0, 400));
    QVERIFY(h.add(t0 + 10'000, 0, 500));
    // 10.4 s falls into the same second as 10.0 s, so it is refused and 900 does not enter the
    // mean, which stays (400 + 500) / 2.
    QVERIFY(!h.add(t0 + 10'400, 0, 900)); // the same second again
    QCOMPARE(h.points().front().ppm, 450.0);
}

void TestAssessRules::historyKeepsTheWindowOnly()
{
    FloorHistory floor(2);
    const qint64 t0 = kMonday * 60'000;
    floor.add("COM5", 1, t0, 0, 400);
    floor.add("COM5", 1, t0 + 10 * 86'400'000LL, 0, 400); // ten days on: the first goes
    floor.add("COM5", 1, t0 + 86'400'000LL, 0, 400);      // and one as old comes too late
    // Counts both kinds: the reading pushed out when the newest moved on ten days, and the one
    // that arrived already nine days behind it.
    QCOMPARE(floor.olderRows(), 2);
    QCOMPARE(floor.stations()[0]->history.points().size(), std::size_t(1));
    // A late old reading must not move the newest time back, since the window hangs on it.
    QCOMPARE(*floor.newestUtcMs(), t0 + 10 * 86'400'000LL);
}

void TestAssessRules::dailyLows_data()
{
    QTest::addColumn<int>("step");       // minutes between readings
    QTest::addColumn<int>("dipMinutes"); // a dip to 400 ppm at 3:00 on a day at 500
    QTest::addColumn<int>("hours");      // readings from 0:00 on
    QTest::addColumn<int>("lows");
    QTest::addColumn<double>("low");
    QTest::newRow("a 30-minute dip") << 1 << 30 << 24 << 1 << 400.0;
    // Five minutes at 400 and ten at 500 average to 7000 / 15, about 466.7, so a short dip counts
    // in part and does not set the low alone.
    QTest::newRow("a 5-minute dip is a third of a mean") << 1 << 5 << 24 << 1 << 500 - 100 / 3.0;
    QTest::newRow("12 hours count") << 1 << 30 << 12 << 1 << 400.0;
    // Together with the row above this fixes the limit: 12 hours of readings are enough for a low
    // and 11 are not.
    QTest::newRow("11 hours do not") << 1 << 30 << 11 << 0 << 0.0;
    QTest::newRow("a reading every 5 minutes") << 5 << 30 << 24 << 1 << 400.0;
    // The day is read from end to end and the dip lasts an hour, yet 48 readings are too few for a
    // low.
    QTest::newRow("every 30 minutes covers too little") << 30 << 60 << 24 << 0 << 0.0;
}

void TestAssessRules::dailyLows()
{
    QFETCH(int, step);
    QFETCH(int, dipMinutes);
    QFETCH(int, hours);
    QFETCH(int, lows);
    QFETCH(double, low);
    // Local time +01:00: the day begins at 23:00 UTC the day before.
    const qint64 start = kMonday - 60;
    const auto points = minutes(
        start, start + hours * 60,
        [&](qint64 m) {
            const qint64 local = m - start;
            return local >= 180 && local < 180 + dipMinutes ? 400.0 : 500.0;
        },
        step, 60);
    // The range reaches five days to either side, so a low put on a wrong day would be found and
    // fail the check of the day.
    const QList<DailyLow> found
        = assess::dailyLows(points, kMonday / kMinutesADay - 5, kMonday / kMinutesADay + 5);
    QCOMPARE(found.size(), lows);
    if (lows) {
        // The first reading is at 23:00 UTC on Sunday but belongs to Monday, as days are counted
        // in local time.
        QCOMPARE(found[0].day, kMonday / kMinutesADay);
        QVERIFY2(qAbs(found[0].ppm - low) < 0.01, qPrintable(QString::number(found[0].ppm)));
    }
}

void TestAssessRules::drift_data()
{
    QTest::addColumn<QList<double>>("lows");
    QTest::addColumn<bool>("neverEmpty");
    QTest::addColumn<double>("ok");
    QTest::addColumn<double>("watch");
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<double>("deviation");
    QTest::addColumn<QString>("reason");
    const QList<double> week{431, 425, 428, 440, 420, 433, 429};
    // Sorted, the lows are 420, 425, 428, 429, 431, 433, 440. The median 429 less the reference
    // 420 gives 9.
    QTest::newRow("a clean sensor") << week << false << 50.0 << 100.0 << "ok" << 9.0 << "";
    QList<double> plus(week);
    for (double &v : plus)
        v += 75;
    // The median becomes 504 and the deviation 84, between the limits 50 and 100.
    QTest::newRow("75 ppm high") << plus << false << 50.0 << 100.0 << "watch" << 84.0 << "";
    // The limits apply to the size of the deviation: the median 270 is 150 below the reference,
    // beyond 100. Three days are just enough for a verdict.
    QTest::newRow("150 ppm low") << QList<double>{270, 275, 268} << false << 50.0 << 100.0
                                 << "calibrate" << -150.0 << "";
    QTest::newRow("on the limit is within")
        << QList<double>{470, 470, 470} << false << 50.0 << 100.0 << "ok" << 50.0 << "";
    // The upper limit is inclusive as well: 40 above the reference is still "watch", not
    // "calibrate".
    QTest::newRow("--tolerance 20,40")
        << QList<double>{460, 460, 460} << false << 20.0 << 40.0 << "watch" << 40.0 << "";
    // An even number of lows takes the mean of the middle two, 430.5, hence 10.5. The deviation is
    // reported even though the verdict is unknown.
    QTest::newRow("two days") << QList<double>{430, 431} << false << 50.0 << 100.0 << "unknown"
                              << 10.5 << "2 days with 12 hours of readings; 3 needed";
    // The median is 510 and the distances from it are 80, 110, 0, 390 and 60. Their median is 80,
    // over the limit of 40.
    QTest::newRow("no floor") << QList<double>{430, 620, 510, 900, 450} << false << 50.0 << 100.0
                              << "unknown" << 90.0
                              << "the daily lows wander 80 ppm around their median (more than "
                                 "40): no floor of outdoor air";
    // The distances from the median 430 are 0, 1, 470, 1 and 2. Their median is 1, so a single
    // night at 900 does not spoil the verdict; a mean would.
    QTest::newRow("one odd night is no wander")
        << QList<double>{430, 431, 900, 429, 428} << false << 50.0 << 100.0 << "ok" << 10.0 << "";
    // The same lows as in the first row, but the flag overrides the verdict; the deviation of 9 is
    // still given.
    QTest::newRow("never-empty")
        << week << true << 50.0 << 100.0 << "unknown" << 9.0
        << "never-empty: the room is occupied around the clock, so its lows are not outdoor air";
}

void TestAssessRules::drift()
{
    QFETCH(QList<double>, lows);
    QFETCH(bool, neverEmpty);
    QFETCH(double, ok);
    QFETCH(double, watch);
    QFETCH(QString, verdict);
    QFETCH(double, deviation);
    QFETCH(QString, reason);
    const Drift d = assessDrift({lows, 420, {ok, watch}, neverEmpty});
    QCOMPARE(verdictName(d.verdict), verdict);
    // Dereferenced without a check, so each row of the table has to have lows from which a
    // deviation follows, the "unknown" ones included.
    QCOMPARE(*d.deviation, deviation);
    QCOMPARE(d.reason, reason);
}

void TestAssessRules::fitLine()
{
    // The points lie exactly on y = 2x + 1, so the fit must give r2 of 1.
    const auto f = assess::fitLine({0, 1, 2, 3}, {1, 3, 5, 7});
    QVERIFY(f);
    QCOMPARE(f->slope, 2.0);
    QCOMPARE(f->intercept, 1.0);
    QCOMPARE(f->r2, 1.0);
    QVERIFY(!assess::fitLine({1, 1}, {2, 3})); // no spread in x
}

void TestAssessRules::decays_data()
{
    QTest::addColumn<double>("floor");  // the sensor's floor: outdoor air plus its drift
    QTest::addColumn<double>("excess"); // at full occupancy
    QTest::addColumn<double>("ach");
    QTest::addColumn<double>("noise"); // ppm, about
    QTest::addColumn<int>("clean");    // decays over a week (weekdays)
    QTest::addColumn<double>("lunchShare");
    QTest::addColumn<int>("errorEvery");
    // Five decays are one for each weekday evening; the weekend has no people and so no fall.
    QTest::newRow("1/h") << 420.0 << 800.0 << 1.0 << 0.0 << 5 << 1.0 << 0;
    QTest::newRow("0.5/h, a slow room") << 420.0 << 1500.0 << 0.5 << 0.0 << 5 << 1.0 << 0;
    QTest::newRow("4/h, a fast one") << 420.0 << 400.0 << 4.0 << 0.0 << 5 << 1.0 << 0;
    // The floor passed to findDecays includes the drift, so it drops out when the fall is measured
    // from it and the rate stays 1/h.
    QTest::newRow("drifted 150 ppm high: the same rate")
        << 570.0 << 800.0 << 1.0 << 0.0 << 5 << 1.0 << 0;
    QTest::newRow("noise of 10 ppm") << 420.0 << 800.0 << 1.0 << 10.0 << 5 << 1.0 << 0;
    QTest::newRow("noise, 3/h") << 420.0 << 500.0 << 3.0 << 10.0 << 5 << 1.0 << 0;
    QTest::newRow("a rise of 150 ppm is no decay") << 420.0 << 150.0 << 1.0 << 0.0 << 0 << 1.0 << 0;
    // At lunch a third stay: the fall levels off above the floor and is left out, or it
    // would pull the rate down.
    QTest::newRow("lunch, some stay") << 420.0 << 900.0 << 2.0 << 5.0 << 5 << 1 / 3.0 << 0;
    // At lunch all go: a second decay a day.
    QTest::newRow("lunch, all go") << 420.0 << 900.0 << 3.0 << 5.0 << 10 << 0.0 << 0;
    // A missing minute now and then must not cut a long, slow fall into pieces or hide it: five
    // decays are still expected.
    QTest::newRow("a timeout every 200 minutes") << 420.0 << 900.0 << 0.5 << 5.0 << 5 << 1.0 << 200;
}

void TestAssessRules::decays()
{
    QFETCH(double, floor);
    QFETCH(double, excess);
    QFETCH(double, ach);
    QFETCH(double, noise);
    QFETCH(int, clean);
    QFETCH(double, lunchShare);
    QFETCH(int, errorEvery);
    const auto points = office(7, floor, excess, ach, noise, 1, lunchShare, errorEvery);
    // The floor is handed in directly and not taken from the daily lows, so an error in those
    // cannot show up here.
    const auto found = findDecays(points, floor);
    QCOMPARE(cleanCount(found), clean);
    // With no clean decay there is no median rate to dereference below.
    if (!clean)
        return;
    const double rate = *medianRate(found);
    // The error is relative and the limit strict: without noise 1/h must come out between 0.97 and
    // 1.03, with noise between 0.9 and 1.1.
    QVERIFY2(qAbs(rate - ach) / ach < (noise > 0 ? 0.1 : 0.03),
             qPrintable(QStringLiteral("%1/h for %2/h").arg(rate).arg(ach)));
}

void TestAssessRules::exposure()
{
    // An hour at 1500, an hour at 1100, two at 700, with a row with an error between, and a
    // reading every 5 minutes.
    std::vector<MinutePoint> points;
    // Readings are 5 minutes apart, so 12 of them fill an hour and the three blocks below join
    // without a hole.
    const auto add = [&](qint64 from, int count, double ppm) {
        for (int i = 0; i < count; ++i)
            points.push_back({kMonday + from + i * 5, 0, ppm});
    };
    add(0, 12, 1500);
    add(60, 12, 1100);
    add(120, 24, 700);
    points.push_back({kMonday + 240, 0, NAN});
    // The first and last day are the same, so both ends of the range are included.
    const Exposure e = exposureOf(points, kMonday / kMinutesADay, kMonday / kMinutesADay, 420);
    // 48 readings of 5 minutes make 240 minutes. The error row at minute 240 adds nothing, but the
    // reading before it keeps its 5 minutes.
    QCOMPARE(e.hours, 4.0);
    QCOMPARE(e.hoursAbove1000, 2.0);
    QCOMPARE(e.hoursAbove1400, 1.0);
    QCOMPARE(*e.share(0), 2 / 4.0); // 280 above outdoor: I
    QCOMPARE(*e.share(1), 1 / 4.0); // 680: II
    QCOMPARE(*e.share(2), 1 / 4.0); // 1080: III
    QCOMPARE(*e.share(3), 0.0);
    // A silence longer than 10 minutes is not covered.
    const std::vector<MinutePoint> sparse{{kMonday, 0, 500}, {kMonday + 60, 0, 500}};
    // The hour between the points is cut to 10 minutes, and the last point, which has no
    // successor, gets 10 as well.
    QCOMPARE(coveredMinutes(sparse), (std::vector<double>{10, 10}));
}

void TestAssessRules::bus_data()
{
    QTest::addColumn<QList<double>>("baselines"); // of stations 1.. on one bus
    QTest::addColumn<int>("station");
    QTest::addColumn<QString>("median"); // of the others
    QTest::addColumn<QString>("reason");
    // The station is left out of its own comparison: the others read 422, 425 and 430, their
    // median is 425, and 570 is 145 above it.
    QTest::newRow("one sensor apart") << QList<double>{425, 430, 570, 422} << 3 << "425"
                                      << "reads 145 ppm above the other 3 stations of its bus";
    // The others read 538, 545 and 550. Station 1 at 540 is close to their median of 545, while
    // that median is 125 above the reference, so the bus is suspected and not the sensor.
    QTest::newRow("the whole bus high")
        << QList<double>{540, 545, 550, 538} << 1 << "545"
        << "reads as the other 3 stations of its bus do (median 545 ppm, above the reference): "
           "the whole bus is off; check the reference and whether the building is aired at night";
    // Station 2 has two others on its bus, too few for a median; both texts stay empty although it
    // reads 150 ppm high.
    QTest::newRow("too few to compare") << QList<double>{425, 570, 430} << 2 << ""
                                        << "";
}

void TestAssessRules::bus()
{
    QFETCH(QList<double>, baselines);
    QFETCH(int, station);
    QFETCH(QString, median);
    QFETCH(QString, reason);
    const Settings settings;
    QList<StationAssessment> stations;
    for (int i = 0; i < baselines.size(); ++i) {
        StationAssessment s;
        // Stations are numbered from 1 in list order, which is why the row is fetched at station -
        // 1 below.
        s.key = {QStringLiteral("COM5"), i + 1};
        const double b = baselines[i];
        // Three equal lows are the fewest that give a verdict, and they make the baseline exactly
        // b with no wander.
        s.drift = assessDrift({{b, b, b}, settings.reference, settings.tolerance, false});
        stations << s;
    }
    // A station of another bus is no peer.
    StationAssessment other;
    other.key = {QStringLiteral("COM6"), 1};
    // Counted as a peer, its 900 would move the first row's median from 425 to 427.5 and make the
    // others four instead of three.
    other.drift = assessDrift({{900, 900, 900}, settings.reference, settings.tolerance, false});
    stations << other;
    // Changes the list in place and needs the drift of each station, so it runs once the list is
    // complete and before the rows are made.
    compareWithBuses(stations, settings);
    const record::Row row = assessmentRow(stations[station - 1]);
    const QStringList columns = assessmentColumns();
    QCOMPARE(row[columns.indexOf("bus_median_ppm")].text, median);
    QCOMPARE(row[columns.indexOf("reason")].text, reason);
}

void TestAssessRules::rowsAndOrder()
{
    const Settings settings;
    // Seven days ending on Sunday, the same Monday to Sunday that office(7, ...) fills.
    const Window window = windowEndingOn(kMonday / kMinutesADay + 6, 7);
    QList<StationAssessment> stations;
    stations << assessStation({"COM5", 2}, "ok room", false, office(7, 425, 800, 1.0), window,
                              settings);
    // Built second although its station number is lowest, so that both orders checked below differ
    // from the order of insertion.
    stations << assessStation({"COM5", 1}, "drifted", false, office(7, 580, 800, 2.0), window,
                              settings);
    // The same room as station 2 but marked never-empty, which makes its verdict unknown.
    stations << assessStation({"COM5", 3}, "", true, office(7, 425, 800, 1.0), window, settings);
    const QStringList columns = assessmentColumns();
    QCOMPARE(columns.mid(0, 12), (QStringList{"port", "station", "label", "days", "baseline_ppm",
                                              "deviation_ppm", "verdict", "decays", "ach_per_h",
                                              "hours", "hours_above_1000", "hours_above_1400"}));
    const record::Row drifted = assessmentRow(stations[1]);
    QCOMPARE(drifted[columns.indexOf("days")].text, "7");
    QCOMPARE(drifted[columns.indexOf("baseline_ppm")].text, "580");
    // 580 less the reference of 420, beyond the limit for "calibrate". The decays and their rate
    // are still given for a drifted sensor.
    QCOMPARE(drifted[columns.indexOf("deviation_ppm")].text, "160");
    QCOMPARE(drifted[columns.indexOf("verdict")].text, "calibrate");
    QCOMPARE(drifted[columns.indexOf("decays")].text, "5");
    QCOMPARE(drifted[columns.indexOf("ach_per_h")].text, "2.00");
    // Seven full days of 24 hours at a reading each minute.
    QCOMPARE(drifted[columns.indexOf("hours")].text, "168.0");
    // Indexes into the list, which itself stays as it was: first the station to calibrate, then
    // the unknown one, last the one that is ok.
    QCOMPARE(actionOrder(stations), (QList<int>{1, 2, 0}));
    sortByStation(stations);
    QCOMPARE(stations[0].label, "drifted");
}

void TestAssessRules::page()
{
    PageInput in;
    in.version = "1.2.0";
    in.time = QDateTime(QDate(2026, 12, 14), QTime(7, 0));
    // Markup characters in the source name, and in the labels below, must reach the page as text.
    in.sources = {"floor2 <week> & more.csv"};
    in.firstDay = QDate(2026, 12, 7);
    in.lastDay = QDate(2026, 12, 13);
    const Window window = windowEndingOn(kMonday / kMinutesADay + 6, 7);
    in.stations << assessStation({"COM5", 2}, "Meeting room \"Elbe\" & co", false,
                                 office(7, 425, 800, 1.0), window, in.settings);
    in.stations << assessStation({"COM5", 1}, "</td><script>alert(1)</script>", false,
                                 office(7, 580, 800, 2.0, 8), window, in.settings);
    const QString html = assessmentPage(in);
    QVERIFY(!html.contains("<script>"));
    QVERIFY(html.contains("&lt;/td&gt;&lt;script&gt;"));
    QVERIFY(html.contains("floor2 &lt;week&gt; &amp; more.csv"));
    // The one kind of web address allowed is the W3C's, as in XML namespace names.
    QVERIFY(!html.contains("http://") || html.count("http://") == html.count("http://www.w3.org"));
    // Well-formed, and the stations in the order of what needs doing.
    QXmlStreamReader xml(html.mid(html.indexOf("<html")));
    QStringList verdicts;
    int svgs = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("svg"))
            ++svgs;
        if (xml.isStartElement() && xml.name() == QLatin1String("span")
            && xml.attributes().value("class").startsWith(QLatin1String("verdict ")))
            verdicts << xml.readElementText();
    }
    // atEnd() is also true after an error, so the loop stops quietly at the first malformed place
    // and this check has to follow it.
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    // The drifted station was added second and comes first on the page, in the order of need and
    // not of input.
    QCOMPARE(verdicts, (QStringList{"calibrate", "ok"}));
    QCOMPARE(svgs, 4);
}

QTEST_GUILESS_MAIN(TestAssessRules)
#include "tst_assess_rules.moc"
