#include "assess/assessment_page.h"
#include "assess/reading_rows.h"
#include "report/report_page.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <cmath>

using record::Cell;

namespace {

// A floor of six rooms, one failing and one silent, with five readings each.
report::ReportInput floor()
{
    report::ReportInput in;
    in.site = QStringLiteral("Haus am See, 2nd floor <east wing>");
    in.operatorName = QStringLiteral("Ann O'Neil");
    in.ports = QStringLiteral("COM5 (/dev/ttyUSB0) at 9600");
    in.time = QDateTime(QDate(2026, 12, 16), QTime(9, 15), QTimeZone(3600));
    in.version = QStringLiteral("1.2.0");
    in.checks = {{"alarm", "800", "800"}, {"co2_ppm", "350", "2000"}};
    in.samples = 5;
    in.intervalMs = 1000;
    in.columns = QStringList{
        "time",   "port",  "device",  "baud",          "station",     "coefficient",
        "offset", "alarm", "co2_ppm", "temperature_c", "humidity_rh", "illuminance_lux",
        "error",  "by_id", "serial",  "label",         "result"};
    const QStringList labels{"Room 2.14 north wall", "Meeting room \"Elbe\"", "Kitchen",
                             "Open office <west>",   "Server room & store",   "Corridor"};
    for (int i = 0; i < labels.size(); ++i) {
        const bool silent = i == 4;
        const auto v = [&](const QString &t) { return silent ? Cell{} : Cell::number(t); };
        in.rows << record::Row{Cell::textOf("2026-12-16T09:15:02.125+01:00"),
                               Cell::textOf("COM5"),
                               Cell::textOf("/dev/ttyUSB0"),
                               v("9600"),
                               Cell::number(i + 1),
                               v("1.0000"),
                               v("0"),
                               v(i == 2 ? "700" : "800"),
                               v(QString::number(600 + 10 * i)),
                               v("21.50"),
                               v("45.12"),
                               v("300"),
                               silent ? Cell::textOf("missing") : Cell{},
                               Cell{},
                               Cell{},
                               Cell::textOf(labels[i]),
                               Cell::textOf(silent   ? "fail: missing"
                                            : i == 2 ? "fail: alarm 700, not 800"
                                                     : "pass")};
        if (!silent)
            in.samplesOf.insert(
                i, report::Samples{QList<double>{600.0 + 10 * i, 603.0 + 10 * i, 598.0 + 10 * i,
                                                 601.0 + 10 * i, 600.0 + 10 * i},
                                   {21.5, 21.5, 21.5, 21.5, 21.5},
                                   {},
                                   {}});
    }
    return in;
}

// A week of an office for co2ctl assess: the floor at night, people from 8:00 to 17:00 on
// weekdays, the air changed ach times an hour.
std::vector<assess::MinutePoint> officeWeek(double floor, double excess, double ach)
{
    const qint64 monday = assess::daysFromCivil(2026, 12, 7) * assess::kMinutesADay;
    std::vector<assess::MinutePoint> points;
    double c = floor;
    for (qint64 m = 0; m < 7 * assess::kMinutesADay; ++m) {
        const qint64 ofDay = m % assess::kMinutesADay;
        const bool busy = m / assess::kMinutesADay < 5 && ofDay >= 8 * 60 && ofDay < 17 * 60;
        const double target = floor + (busy ? excess : 0);
        c = target + (c - target) * std::exp(-ach / 60);
        points.push_back({monday + m, 60, std::round(c + (m * 7919 % 13) - 6)});
    }
    return points;
}

// Eight rooms of a floor: one sensor 150 ppm high, one 75 ppm, one never empty.
assess::PageInput assessedFloor()
{
    assess::PageInput in;
    in.version = QStringLiteral("1.2.0");
    in.time = QDateTime(QDate(2026, 12, 14), QTime(7, 0), QTimeZone(3600));
    in.sources = {QStringLiteral("floor2 <week>.csv")};
    in.firstDay = QDate(2026, 12, 7);
    in.lastDay = QDate(2026, 12, 13);
    in.rows = 80'640;
    in.gapRows = 240;
    const qint64 last = assess::daysFromCivil(2026, 12, 13);
    const assess::Window window = assess::windowEndingOn(last, 7);
    const struct
    {
        const char *label;
        double floor, excess, ach;
        bool neverEmpty;
    } rooms[] = {{"Room 2.01", 425, 700, 1.0, false},
                 {"Open office <west>", 430, 600, 1.5, false},
                 {"Meeting room \"Elbe\"", 570, 800, 3.0, false},
                 {"Room 2.04", 495, 1500, 0.5, false},
                 {"Control room & desk", 700, 300, 0.8, true},
                 {"Room 2.06", 418, 500, 2.0, false},
                 {"Room 2.07", 422, 900, 1.2, false},
                 {"Room 2.08", 428, 400, 4.0, false}};
    int station = 1;
    for (const auto &r : rooms)
        in.stations << assess::assessStation(
            {QStringLiteral("COM5"), station++}, QString::fromUtf8(r.label), r.neverEmpty,
            officeWeek(r.floor, r.excess, r.ach), window, in.settings);
    assess::compareWithBuses(in.stations, in.settings);
    return in;
}

struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run run(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    Run r;
    if (!p.waitForStarted() || !p.waitForFinished(120'000)) {
        p.kill();
        p.waitForFinished();
        r.err = "did not start or finish: " + p.errorString().toUtf8();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// The lines chromium logs for the page's console (a script's errors, console.error) with
// logging on stderr: "[...:INFO:CONSOLE:1] "boom", source: file:///... (1)".
QStringList consoleLines(const QByteArray &err)
{
    QStringList lines;
    for (const QByteArray &line : err.split('\n')) {
        if (line.contains(":CONSOLE"))
            lines << QString::fromUtf8(line);
    }
    return lines;
}

} // namespace

// The commissioning report in a real browser: Debian's chromium, headless, prints it to PDF
// without a message in its console; the PDF is one A4 page that holds the stations, the
// failures first, and the place to sign.
class tst_report_render : public QObject
{
    Q_OBJECT

    QString m_chromium;
    QTemporaryDir m_dir;

    // chromium on a page, with a profile of its own and nothing that goes out to the network.
    Run chromium(const QStringList &what, const QString &page)
    {
        QTemporaryDir profile;
        return run(m_chromium,
                   QStringList{"--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                               "--disable-background-networking", "--disable-component-update",
                               "--disable-sync", "--user-data-dir=" + profile.path(),
                               "--enable-logging=stderr", "--v=0"}
                       + what + QStringList{QUrl::fromLocalFile(page).toString()});
    }

    QString write(const QString &name, const QByteArray &content)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
            return {};
        return path;
    }

private slots:
    void initTestCase()
    {
        m_chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
        QVERIFY2(!m_chromium.isEmpty(), "chromium is not installed (scripts/packages.txt)");
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(),
                 "pdftotext is not installed (poppler-utils, scripts/packages.txt)");
        QVERIFY(m_dir.isValid());
    }

    // The check below sees what it looks for: a page that writes to its console shows in
    // chromium's log.
    void consoleIsSeen()
    {
        const QString page = write("noisy.html", "<!DOCTYPE html><html><body><p>x</p><script>"
                                                 "console.error('boom')</script></body></html>");
        const Run r = chromium({"--dump-dom"}, page);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(consoleLines(r.err).size(), 1);
        QVERIFY(consoleLines(r.err).first().contains("boom"));
    }

    void printsToOneA4Page()
    {
        const QString page = write("report.html", report::reportPage(floor()).toUtf8());
        const QString pdf = m_dir.filePath("report.pdf");
        const Run r = chromium({"--no-pdf-header-footer", "--print-to-pdf=" + pdf}, page);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(consoleLines(r.err), QStringList{});

        const Run info = run("pdfinfo", {pdf});
        QCOMPARE(info.exitCode, 0);
        QVERIFY2(info.out.contains("Pages:           1\n"), info.out.constData());
        QVERIFY2(info.out.contains("(A4)"), info.out.constData());

        // Labels may wrap in their column: the words that carry escaping are looked for.
        const Run text = run("pdftotext", {"-layout", pdf, "-"});
        QCOMPARE(text.exitCode, 0);
        const QString printed = QString::fromUtf8(text.out);
        for (const char *expected :
             {"Commissioning report", "Haus am See, 2nd floor <east wing>", "Ann O'Neil", "<west>",
              "Accepted by the owner", "1.2.0", "Page 1 of 1"})
            QVERIFY2(printed.contains(QString::fromUtf8(expected)), expected);
        // Failures first: the kitchen and the server room before the first room that passed.
        QVERIFY(printed.indexOf("Kitchen") < printed.indexOf("Room 2.14"));
        QVERIFY(printed.indexOf("Server room") < printed.indexOf("Room 2.14"));
    }

    // co2ctl assess's page: printed without a console message, on A4, its stations in the
    // order of what needs doing; and a screenshot of it beside the build to look at.
    void assessmentPrints()
    {
        const QString page
            = write("assessment.html", assess::assessmentPage(assessedFloor()).toUtf8());
        const QString pdf = m_dir.filePath("assessment.pdf");
        const Run r = chromium({"--no-pdf-header-footer", "--print-to-pdf=" + pdf}, page);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(consoleLines(r.err), QStringList{});
        const Run info = run("pdfinfo", {pdf});
        QVERIFY2(info.out.contains("(A4)"), info.out.constData());
        const Run text = run("pdftotext", {"-layout", pdf, "-"});
        const QString printed = QString::fromUtf8(text.out);
        // Labels may wrap in their column: the words that carry escaping are looked for.
        for (const char *expected :
             {"Sensor drift and ventilation", "floor2 <week>.csv", "<west>", "1 to calibrate"})
            QVERIFY2(printed.contains(QString::fromUtf8(expected)), expected);
        // Calibrate, watch, unknown, ok.
        QVERIFY(printed.indexOf("Elbe") < printed.indexOf("Room 2.04"));
        QVERIFY(printed.indexOf("Room 2.04") < printed.indexOf("Control room"));
        QVERIFY(printed.indexOf("Control room") < printed.indexOf("Room 2.01"));

        const Run shot = chromium(
            {"--hide-scrollbars", "--window-size=900,1500", "--screenshot=" CO2_ASSESS_SCREENSHOT},
            page);
        QCOMPARE(shot.exitCode, 0);
        QVERIFY(QFile(CO2_ASSESS_SCREENSHOT).size() > 10'000);
    }
};

QTEST_GUILESS_MAIN(tst_report_render)
#include "tst_report_render.moc"
