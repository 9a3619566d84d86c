#include "trend/plot_axes.h"

#include <QTest>

// Where the trend's axes put their ticks: the time axis on round local times for the span
// and the plot's width, across minute boundaries, midnight and daylight-saving changes; the
// value axis on round numbers.
class tst_trend_axes : public QObject
{
    Q_OBJECT

    static constexpr qint64 kMinute = 60'000;
    static constexpr qint64 kHour = 60 * kMinute;
    static constexpr qint64 kDay = 24 * kHour;

    static qint64 at(const char *localTime, const QTimeZone &zone)
    {
        const QDateTime t
            = QDateTime::fromString(QString::fromLatin1(localTime), Qt::ISODateWithMs);
        return QDateTime(t.date(), t.time(), zone).toMSecsSinceEpoch();
    }

private slots:
    void timeTicks_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QByteArray>("from"); // local time in the zone
        QTest::addColumn<qint64>("spanMs");   // time, not wall-clock time
        QTest::addColumn<int>("width");
        QTest::addColumn<qint64>("stepMs");
        QTest::addColumn<QStringList>("labels");

        const QByteArray utc("UTC");
        const QByteArray berlin("Europe/Berlin");
        // The spans at the window's width, from an odd time: ticks on the round times within.
        QTest::newRow("1 min, every 10 s")
            << utc << QByteArray("2026-12-16T10:34:59.400") << kMinute << 760 << 10'000LL
            << QStringList{"10:35:00", "10:35:10", "10:35:20", "10:35:30", "10:35:40", "10:35:50"};
        QTest::newRow("1 min narrow, every 15 s")
            << utc << QByteArray("2026-12-16T10:34:59.400") << kMinute << 400 << 15'000LL
            << QStringList{"10:35:00", "10:35:15", "10:35:30", "10:35:45"};
        // Both ends are ticks when they fall on one.
        QTest::newRow("1 min from a minute boundary")
            << utc << QByteArray("2026-12-16T10:35:00.000") << kMinute << 760 << 10'000LL
            << QStringList{"10:35:00", "10:35:10", "10:35:20", "10:35:30",
                           "10:35:40", "10:35:50", "10:36:00"};
        QTest::newRow("10 min, every 2 min")
            << utc << QByteArray("2026-12-16T10:25:59.400") << 10 * kMinute << 760 << 2 * kMinute
            << QStringList{"10:26", "10:28", "10:30", "10:32", "10:34"};
        QTest::newRow("10 min wide, every minute")
            << utc << QByteArray("2026-12-16T10:25:59.400") << 10 * kMinute << 1200 << kMinute
            << QStringList{"10:26", "10:27", "10:28", "10:29", "10:30",
                           "10:31", "10:32", "10:33", "10:34", "10:35"};
        QTest::newRow("1 h, every 10 min")
            << utc << QByteArray("2026-12-16T09:35:59.400") << kHour << 760 << 10 * kMinute
            << QStringList{"09:40", "09:50", "10:00", "10:10", "10:20", "10:30"};
        QTest::newRow("1 h wide, every 5 min")
            << utc << QByteArray("2026-12-16T09:35:59.400") << kHour << 1200 << 5 * kMinute
            << QStringList{"09:40", "09:45", "09:50", "09:55", "10:00", "10:05",
                           "10:10", "10:15", "10:20", "10:25", "10:30", "10:35"};
        // A new day is named where it begins.
        QTest::newRow("1 h over midnight")
            << berlin << QByteArray("2026-12-16T23:30:00.000") << kHour << 760 << 10 * kMinute
            << QStringList{"23:30", "23:40", "23:50", "12-17", "00:10", "00:20", "00:30"};
        QTest::newRow("1 min over midnight")
            << berlin << QByteArray("2026-12-16T23:59:31.000") << kMinute << 760 << 10'000LL
            << QStringList{"23:59:40", "23:59:50", "00:00:00", "00:00:10", "00:00:20", "00:00:30"};
        QTest::newRow("25 h, every 3 h")
            << berlin << QByteArray("2026-12-16T08:20:00.000") << 25 * kHour << 760 << 3 * kHour
            << QStringList{"09:00", "12:00", "15:00", "18:00", "21:00",
                           "12-17", "03:00", "06:00", "09:00"};
        // Spring: 02:00 CET is 03:00 CEST; the hour that does not exist has no tick, and
        // ticks stay on the wall clock's round times.
        QTest::newRow("6 h over the spring change")
            << berlin << QByteArray("2026-03-29T00:00:00.000") << 5 * kHour << 760 << kHour
            << QStringList{"03-29", "01:00", "03:00", "04:00", "05:00", "06:00"};
        QTest::newRow("10 min over the spring change")
            << berlin << QByteArray("2026-03-29T01:55:00.000") << 10 * kMinute << 760 << 2 * kMinute
            << QStringList{"01:56", "01:58", "03:00", "03:02", "03:04"};
        // Autumn: 03:00 CEST is 02:00 CET; the hour from 02:00 comes twice.
        QTest::newRow("5 h over the autumn change")
            << berlin << QByteArray("2026-10-25T00:00:00.000") << 5 * kHour << 760 << kHour
            << QStringList{"10-25", "01:00", "02:00", "02:00", "03:00", "04:00"};
        QTest::newRow("3 weeks, weekly from the 1st")
            << berlin << QByteArray("2026-12-03T10:00:00.000") << 20 * kDay << 760 << 7 * kDay
            << QStringList{"12-08", "12-15", "12-22"};
        QTest::newRow("10 days, every other day from the 1st")
            << berlin << QByteArray("2026-10-24T10:00:00.000") << 10 * kDay << 760 << 2 * kDay
            << QStringList{"10-25", "10-27", "10-29", "10-31", "11-01", "11-03"};
        QTest::newRow("a year, quarterly")
            << berlin << QByteArray("2026-02-10T10:00:00.000") << 365 * kDay << 760 << 90 * kDay
            << QStringList{"2026-04", "2026-07", "2026-10", "2027-01"};
    }
    void timeTicks()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QByteArray, from);
        QFETCH(qint64, spanMs);
        QFETCH(int, width);
        QFETCH(qint64, stepMs);
        QFETCH(QStringList, labels);

        const QTimeZone tz(zone);
        QVERIFY(tz.isValid());
        const qint64 start = at(from.constData(), tz);
        const record::TimeRange range{start, start + spanMs};
        const app::TimeTicks t = app::timeTicks(range, width, tz);
        QCOMPARE(t.stepMs, stepMs);
        QStringList shown;
        for (const app::TimeTick &tick : t.ticks)
            shown << tick.label;
        QCOMPARE(shown, labels);

        for (qsizetype i = 0; i < t.ticks.size(); ++i) {
            const qint64 tick = t.ticks[i].atMs;
            QVERIFY(tick >= range.fromMs && tick <= range.toMs);
            // Each label is the tick's own local time.
            const QDateTime local = QDateTime::fromMSecsSinceEpoch(tick, tz);
            QVERIFY2(t.ticks[i].label == local.toString(u"HH:mm:ss")
                         || t.ticks[i].label == local.toString(u"HH:mm")
                         || t.ticks[i].label == local.toString(u"MM-dd")
                         || t.ticks[i].label == local.toString(u"yyyy-MM"),
                     qPrintable(local.toString(Qt::ISODate)));
            if (i > 0) {
                const qint64 gap = tick - t.ticks[i - 1].atMs;
                QVERIFY(gap > 0);
                // Far enough apart for their labels (a calendar step may be shorter than its
                // nominal length: a 28-day February, a day near a month's end).
                if (stepMs < kDay)
                    QVERIFY2(double(gap) * width / double(spanMs) >= app::kTimeTickGapPx / 2.0,
                             qPrintable(QString::number(gap)));
            }
        }
    }

    // Ticks within an hour of the zone's offset change stay exactly one step apart in time.
    void hourTicksAcrossDaylightSavingAreAnHourApart_data()
    {
        QTest::addColumn<QByteArray>("from");
        QTest::newRow("spring") << QByteArray("2026-03-28T22:00:00.000");
        QTest::newRow("autumn") << QByteArray("2026-10-24T22:00:00.000");
    }
    void hourTicksAcrossDaylightSavingAreAnHourApart()
    {
        QFETCH(QByteArray, from);
        const QTimeZone berlin("Europe/Berlin");
        const qint64 start = at(from.constData(), berlin);
        const app::TimeTicks t = app::timeTicks({start, start + 8 * kHour}, 8 * 100, berlin);
        QCOMPARE(t.stepMs, kHour);
        QCOMPARE(t.ticks.size(), 9);
        for (qsizetype i = 1; i < t.ticks.size(); ++i)
            QCOMPARE(t.ticks[i].atMs - t.ticks[i - 1].atMs, kHour);
    }

    void valueScale_data()
    {
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::addColumn<double>("least");
        QTest::addColumn<QStringList>("labels");

        QTest::newRow("CO2 swinging")
            << 413.0 << 483.0 << 10.0 << QStringList{"400", "420", "440", "460", "480", "500"};
        QTest::newRow("temperature rising")
            << 23.53 << 24.39 << 0.1 << QStringList{"23.0", "23.5", "24.0", "24.5"};
        QTest::newRow("settled: ten register steps")
            << 410.0 << 410.0 << 10.0 << QStringList{"400", "405", "410", "415", "420"};
        QTest::newRow("humidity settled, two decimals")
            << 60.0 << 60.01 << 0.1 << QStringList{"59.95", "60.00", "60.05", "60.10"};
        QTest::newRow("around zero, no -0")
            << -0.3 << 0.2 << 0.1 << QStringList{"-0.4", "-0.2", "0.0", "0.2", "0.4"};
        QTest::newRow("illuminance from dark to bright")
            << 0.0 << 1000.0 << 10.0 << QStringList{"-500", "0", "500", "1000", "1500"};
    }
    void valueScale()
    {
        QFETCH(double, low);
        QFETCH(double, high);
        QFETCH(double, least);
        QFETCH(QStringList, labels);
        const app::ValueScale s = app::valueScale(low, high, least);
        QStringList shown;
        for (int i = 0; i < s.tickCount(); ++i)
            shown << s.labelAt(i);
        QCOMPARE(shown, labels);
        QVERIFY(s.min <= low && s.max >= high);
    }
};

QTEST_MAIN(tst_trend_axes)
#include "tst_trend_axes.moc"
