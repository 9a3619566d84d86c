#include "report/report_page.h"
#include "report/sample_stats.h"

#include <QTest>
#include <QTimeZone>
#include <QXmlStreamReader>

using record::Cell;

namespace {

const QStringList kColumns{
    "time",   "port",  "device",  "baud",          "station",     "coefficient",
    "offset", "alarm", "co2_ppm", "temperature_c", "humidity_rh", "illuminance_lux",
    "error",  "by_id", "serial",  "label",         "result"};

record::Row surveyRow(int station, const QString &alarm, const QString &co2, const QString &error,
                      const QString &label, const QString &result)
{
    const bool answered = error != QLatin1String("missing");
    const auto ifAnswered = [&](const QString &t) { return answered ? Cell::number(t) : Cell{}; };
    return {Cell::textOf("2026-12-16T09:15:02.125+01:00"),
            Cell::textOf("COM5"),
            answered ? Cell::textOf("/dev/ttyUSB0") : Cell{},
            ifAnswered("9600"),
            Cell::number(station),
            ifAnswered("1.0000"),
            ifAnswered("0"),
            Cell::numberOrEmpty(alarm),
            Cell::numberOrEmpty(co2),
            ifAnswered("21.50"),
            ifAnswered("45.12"),
            ifAnswered("300"),
            Cell::textOrEmpty(error),
            Cell{},
            Cell{},
            Cell::textOf(label),
            Cell::textOf(result)};
}

report::ReportInput floor()
{
    report::ReportInput in;
    in.site = QStringLiteral("Haus am See <2nd floor> & annex");
    in.operatorName = QStringLiteral("Ann O'Neil \"AO\"");
    in.ports = QStringLiteral("COM5 (/dev/ttyUSB0) at 9600");
    in.time = QDateTime(QDate(2026, 12, 16), QTime(9, 15), QTimeZone(3600));
    in.version = QStringLiteral("1.2.0");
    in.checks = {{"alarm", "800", "800"}, {"co2_ppm", "350", "2000"}};
    in.samples = 5;
    in.intervalMs = 1000;
    in.columns = kColumns;
    in.rows = {surveyRow(1, "800", "612", "", "Room 2.14 north wall", "pass"),
               surveyRow(2, "700", "580", "", "Meeting room \"Elbe\", by the door",
                         "fail: alarm 700, not 800"),
               surveyRow(3, "800", "640", "", "</td><script>alert(1)</script>", "pass"),
               surveyRow(7, "", "", "missing", "Server room & store", "fail: missing")};
    for (int i = 0; i < 3; ++i)
        in.samplesOf.insert(
            i, report::Samples{
                   QList<double>{610, 612, 615, 611, 612}, {21.5, 21.5, 21.5, 21.5, 21.5}, {}, {}});
    return in;
}

struct Page
{
    QString error; // the XML reader's, if the page is not well-formed
    QString title;
    QStringList facts; // the facts table's texts
    QList<QStringList> stationRows;
    int svgs = 0;
    QStringList fetching; // attributes that would fetch something: src, href
    QString style;
    QString text; // all of the body's text
};

// The page read back as XML: the stations table's rows as data.
Page readPage(const QString &html)
{
    Page page;
    QXmlStreamReader xml(html);
    QStringList cells;
    QString cell;
    bool inStations = false, inBody = false, inCell = false, inTitle = false, inStyle = false,
         inFacts = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto name = xml.name();
            const QString cls = xml.attributes().value("class").toString();
            for (const char *fetch : {"src", "href", "xlink:href"}) {
                if (xml.attributes().hasAttribute(QLatin1String(fetch)))
                    page.fetching << xml.attributes().value(QLatin1String(fetch)).toString();
            }
            if (name == u"title" && !inBody)
                inTitle = true;
            else if (name == u"style")
                inStyle = true;
            else if (name == u"body")
                inBody = true;
            else if (name == u"table")
                (cls == u"stations" ? inStations : inFacts) = true;
            else if (name == u"tr" && inStations)
                cells.clear();
            else if (name == u"td" && inStations) {
                inCell = true;
                cell.clear();
            } else if (name == u"svg")
                ++page.svgs;
            else if (name == u"span" && inCell && !cell.isEmpty())
                cell += u' ';
        } else if (xml.isEndElement()) {
            const auto name = xml.name();
            if (name == u"title")
                inTitle = false;
            else if (name == u"style")
                inStyle = false;
            else if (name == u"table")
                inStations = inFacts = false;
            else if (name == u"td" && inStations) {
                cells << cell.simplified();
                inCell = false;
            } else if (name == u"tr" && inStations && !cells.isEmpty())
                page.stationRows << cells;
        } else if (xml.isCharacters()) {
            const QString t = xml.text().toString();
            if (inTitle)
                page.title += t;
            if (inStyle)
                page.style += t;
            if (inCell)
                cell += t;
            if (inFacts)
                page.facts << t;
            if (inBody && !inStyle)
                page.text += t;
        }
    }
    if (xml.hasError())
        page.error = QStringLiteral("line %1: %2").arg(xml.lineNumber()).arg(xml.errorString());
    return page;
}

} // namespace

// The commissioning report as data: the page read back as XML gives the stations in the
// report's order with their results, every outside text shown as text, nothing to fetch.
class tst_cli_report : public QObject
{
    Q_OBJECT

private slots:
    void stationsFailuresFirst()
    {
        const Page page = readPage(report::reportPage(floor()));
        QVERIFY2(page.error.isEmpty(), qPrintable(page.error));
        QCOMPARE(page.stationRows.size(), 4);
        // station, label, coefficient, offset, alarm, co2, temperature, humidity, light,
        // plot, result
        QStringList stations, labels, results;
        for (const QStringList &row : page.stationRows) {
            QCOMPARE(row.size(), 11);
            stations << row[0].section(u' ', 0, 0);
            labels << row[1];
            results << row[10];
        }
        QCOMPARE(stations, (QStringList{"2", "7", "1", "3"}));
        QCOMPARE(labels, (QStringList{"Meeting room \"Elbe\", by the door", "Server room & store",
                                      "Room 2.14 north wall", "</td><script>alert(1)</script>"}));
        QCOMPARE(results, (QStringList{"fail alarm 700, not 800", "fail missing", "pass", "pass"}));
        QCOMPARE(page.stationRows[2][4], QStringLiteral("800"));
        // The mean as the survey wrote it, the spread of the samples under it.
        QCOMPARE(page.stationRows[2][5], QStringLiteral("612 ± 1.9"));
        QCOMPARE(page.stationRows[2][6], QStringLiteral("21.50 ± 0.00"));
        QCOMPARE(page.svgs, 3);
        QVERIFY(page.stationRows[1][9] != page.stationRows[2][9]); // no plot without samples
    }

    // What comes from outside is text, never markup; the page fetches nothing.
    void selfContainedAndEscaped()
    {
        const report::ReportInput in = floor();
        const QString html = report::reportPage(in);
        const Page page = readPage(html);
        QVERIFY2(page.error.isEmpty(), qPrintable(page.error));
        QVERIFY(!html.contains(QLatin1String("<script")));
        QCOMPARE(page.title,
                 QStringLiteral("Commissioning report: Haus am See <2nd floor> & annex"));
        QVERIFY(page.facts.contains(in.site));
        QVERIFY(page.facts.contains(in.operatorName));
        QVERIFY(page.facts.contains(in.ports));
        QVERIFY(page.facts.contains(QStringLiteral("16 December 2026, 09:15 (UTC+01:00)")));
        QVERIFY(page.text.contains(QLatin1String("co2ctl 1.2.0")));
        QVERIFY(page.text.contains(QLatin1String("Accepted by the owner")));
        QCOMPARE(page.fetching, QStringList{});
        QVERIFY(!page.style.contains(QLatin1String("url(")));
        QVERIFY(!page.style.contains(QLatin1String("@import")));
        QVERIFY(page.style.contains(QLatin1String("@page")));
    }

    void withoutExpectations()
    {
        report::ReportInput in = floor();
        in.columns.removeLast(); // result
        in.columns.removeLast(); // label
        for (record::Row &row : in.rows)
            row.resize(row.size() - 2);
        in.samples = 1;
        in.samplesOf.clear();
        const Page page = readPage(report::reportPage(in));
        QVERIFY2(page.error.isEmpty(), qPrintable(page.error));
        QList<QStringList> rows = page.stationRows;
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows[0].size(), 9); // no label, no plot
        QCOMPARE(rows[0].last(), QStringLiteral("missing"));
        QCOMPARE(rows[1].last(), QStringLiteral("read"));
        QCOMPARE(page.svgs, 0);
    }

    void stats_data()
    {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<double>("mean");
        QTest::addColumn<double>("sd");
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::newRow("none") << QList<double>{} << 0.0 << 0.0 << 0.0 << 0.0;
        QTest::newRow("one") << QList<double>{612} << 612.0 << 0.0 << 612.0 << 612.0;
        QTest::newRow("sample sd")
            << QList<double>{2, 4, 4, 4, 5, 5, 7, 9} << 5.0 << 2.138089935 << 2.0 << 9.0;
    }
    void stats()
    {
        QFETCH(QList<double>, values);
        QFETCH(double, mean);
        QFETCH(double, sd);
        QFETCH(double, min);
        QFETCH(double, max);
        const report::SampleStats s = report::statsOf(values);
        QCOMPARE(s.count, int(values.size()));
        QCOMPARE(s.mean, mean);
        QVERIFY(qAbs(s.sd - sd) < 1e-6);
        QCOMPARE(s.min, min);
        QCOMPARE(s.max, max);
    }
};

QTEST_APPLESS_MAIN(tst_cli_report)
#include "tst_cli_report.moc"
