// co2ctl assess end to end: a week of a floor from scripts/floor-week (rooms of known air
// change rates, sensors of known drift), assessed by co2ctl as a user runs it, the rows
// checked against what the model was given; then the input it must refuse or pass over.

#include "record/csv_recorder.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QXmlStreamReader>

#include <cmath>

namespace {

struct Run
{
    int status = -1;
    QByteArray out;
    QByteArray err;
};

Run run(const QString &program, const QStringList &arguments, const QString &dir)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(program, arguments);
    if (!p.waitForFinished(120'000))
        return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

Run assess(const QStringList &arguments, const QString &dir)
{
    return run(QStringLiteral(CO2CTL_PATH), QStringList{"assess"} + arguments, dir);
}

// The JSON Lines rows by "port/station".
QHash<QString, QJsonObject> rowsOf(const QByteArray &out)
{
    QHash<QString, QJsonObject> rows;
    for (const QByteArray &line : out.split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        rows.insert(o["port"].toString() + '/' + QString::number(o["station"].toInt()), o);
    }
    return rows;
}

} // namespace

class TestAssessCommand : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void verdictsRatesAndHours();
    void filesInAnyOrderThatOverlap();
    void aWindowRecording();
    void aCleanFloorExitsZero();
    void report();
    void badInput_data();
    void badInput();

private:
    QTemporaryDir m_dir;
    QString m_week;
    QList<QStringList>
        m_truth; // port,station,label,volume,ach,people,kind,drift,never_empty,verdict
};

void TestAssessCommand::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const Run made = run(QStringLiteral("/usr/bin/python3"),
                         {QStringLiteral(FLOOR_WEEK), "--seed", "7", "--output", "week.csv",
                          "--truth", "truth.csv", "--labels", "rooms.csv"},
                         m_dir.path());
    QVERIFY2(made.status == 0, made.err.constData());
    m_week = m_dir.filePath("week.csv");
    QFile truth(m_dir.filePath("truth.csv"));
    QVERIFY(truth.open(QIODevice::ReadOnly));
    truth.readLine();
    while (!truth.atEnd())
        m_truth << QString::fromUtf8(truth.readLine().trimmed()).split(',');
    QCOMPARE(m_truth.size(), 10);
}

void TestAssessCommand::verdictsRatesAndHours()
{
    const Run r = assess({"--format", "json", "--labels", "rooms.csv", "week.csv"}, m_dir.path());
    QVERIFY2(r.err.isEmpty(), r.err.constData());
    // Sensors to calibrate: exit status 1.
    QCOMPARE(r.status, 1);
    const auto rows = rowsOf(r.out);
    QCOMPARE(rows.size(), m_truth.size());
    for (const QStringList &t : std::as_const(m_truth)) {
        const QString key = t[0] + '/' + t[1];
        const QJsonObject row = rows.value(key);
        const QString where = key + ' ' + t[2];
        QCOMPARE(row["label"].toString(), t[2]);
        QVERIFY2(row["verdict"].toString() == t[9],
                 qPrintable(where + ": " + row["verdict"].toString() + ", not " + t[9]));
        QCOMPARE(row["days"].toInt(), 7);
        // The hours a week, less the readings that timed out.
        QVERIFY2(row["hours"].toDouble() > 166 && row["hours"].toDouble() <= 168,
                 qPrintable(where));
        const double ach = t[4].toDouble();
        QVERIFY2(qAbs(row["ach_per_h"].toDouble() - ach) <= 0.2 * ach,
                 qPrintable(QStringLiteral("%1: %2/h, the room has %3/h")
                                .arg(where)
                                .arg(row["ach_per_h"].toDouble())
                                .arg(ach)));
        QVERIFY2(row["decays"].toInt() >= 5, qPrintable(where));
        if (t[8] == QLatin1String("yes")) {
            QVERIFY(row["reason"].toString().startsWith("never-empty"));
            continue;
        }
        QVERIFY2(qAbs(row["deviation_ppm"].toDouble() - t[7].toDouble()) <= 15,
                 qPrintable(QStringLiteral("%1: deviation %2, drift %3")
                                .arg(where)
                                .arg(row["deviation_ppm"].toDouble())
                                .arg(t[7])));
    }
    // The slow room (0.5/h, three people in 50 m3) is above 1400 ppm most of each working day;
    // the fast one (4/h) never.
    QVERIFY(rows["COM5/4"]["hours_above_1400"].toDouble() > 30);
    QCOMPARE(rows["COM6/4"]["hours_above_1400"].toDouble(), 0.0);
    double shares = 0;
    for (const char *c :
         {"category_i_share", "category_ii_share", "category_iii_share", "category_iv_share"})
        shares += rows["COM5/4"][c].toDouble();
    QVERIFY(qAbs(shares - 1) < 0.005);
    // A floor whose every sensor reads 120 ppm high, told apart from one that drifted.
    QVERIFY(rows["COM6/2"]["reason"].toString().contains("the whole bus is off"));
    QVERIFY(qAbs(rows["COM6/2"]["bus_deviation_ppm"].toDouble()) < 30);
    QVERIFY(rows["COM5/3"]["reason"].toString().contains("above the other"));
    // Without the labels file the control room's steady night shift looks like a floor 300
    // ppm high: what the labels' never-empty is for.
    const auto unlabelled = rowsOf(assess({"--format", "json", "week.csv"}, m_dir.path()).out);
    QCOMPARE(unlabelled["COM5/6"]["verdict"].toString(), "calibrate");
    QVERIFY(unlabelled["COM5/6"]["label"].isNull());
}

void TestAssessCommand::filesInAnyOrderThatOverlap()
{
    // The week as two files that share a day, the later one first.
    QFile week(m_week);
    QVERIFY(week.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = week.readAll().split('\n');
    const QByteArray header = lines[0] + '\n';
    const qsizetype perDay = (lines.size() - 2) / 7;
    QFile first(m_dir.filePath("first.csv")), second(m_dir.filePath("second.csv"));
    QVERIFY(first.open(QIODevice::WriteOnly) && second.open(QIODevice::WriteOnly));
    first.write(header);
    second.write(header);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i].isEmpty())
            continue;
        if (i <= 4 * perDay)
            first.write(lines[i] + '\n');
        if (i > 3 * perDay)
            second.write(lines[i] + '\n');
    }
    first.close();
    second.close();
    const Run whole = assess({"--format", "csv", "week.csv"}, m_dir.path());
    const Run split = assess({"--format", "csv", "second.csv", "first.csv"}, m_dir.path());
    QCOMPARE(split.status, whole.status);
    QCOMPARE(split.out, whole.out);
}

void TestAssessCommand::aWindowRecording()
{
    // Four days of a station as the window records them (its recorder, its rows): a sensor
    // 180 ppm high in a room aired once an hour, people from 8:00 to 17:00.
    record::CsvRecorder recorder;
    recorder.setSyncer([](QFile &) {});
    QVERIFY(!recorder.start(m_dir.filePath("co2-20261207-000000.csv")));
    const QDateTime start(QDate(2026, 12, 7), QTime(0, 0), QTimeZone(3600));
    double c = 600;
    for (int m = 0; m < 4 * 1440; ++m) {
        const int ofDay = m % 1440;
        const double target = ofDay >= 8 * 60 && ofDay < 17 * 60 ? 1400 : 600;
        c = target + (c - target) * std::exp(-1.0 / 60);
        record::Reading r;
        r.time = start.addSecs(qint64(m) * 60 + 3);
        r.port = QStringLiteral("COM4");
        r.station = 1;
        r.measurement.raw[0] = quint16(std::lround(c));
        r.measurement.raw[1] = 2150;
        r.measurement.raw[2] = 4000;
        r.measurement.raw[3] = 300;
        QVERIFY(!recorder.write(r));
    }
    recorder.stop();
    const Run r = assess({"--format", "json", "co2-20261207-000000.csv"}, m_dir.path());
    QVERIFY2(r.err.isEmpty(), r.err.constData());
    QCOMPARE(r.status, 1);
    const QJsonObject row = rowsOf(r.out).value("COM4/1");
    QCOMPARE(row["days"].toInt(), 4);
    QCOMPARE(row["deviation_ppm"].toInt(), 180);
    QCOMPARE(row["verdict"].toString(), "calibrate");
    QCOMPARE(row["decays"].toInt(), 4);
    QVERIFY(qAbs(row["ach_per_h"].toDouble() - 1.0) < 0.05);
    QCOMPARE(row["hours"].toDouble(), 96.0);
    // 8:00 + ln(800/(1000-600))... above 1000 ppm from about 8:41 to 17:41 each day.
    QVERIFY(qAbs(row["hours_above_1000"].toDouble() - 36) < 1);
}

void TestAssessCommand::aCleanFloorExitsZero()
{
    const Run r
        = assess({"--format", "csv", "--tolerance", "200,300", "--labels", "rooms.csv", "week.csv"},
                 m_dir.path());
    QCOMPARE(r.status, 0);
    QVERIFY(!r.out.contains(",calibrate,"));
    QVERIFY(r.out.startsWith("port,station,label,days,baseline_ppm,deviation_ppm,verdict,decays,"
                             "ach_per_h,hours,hours_above_1000,hours_above_1400,"));
}

void TestAssessCommand::report()
{
    const Run r
        = assess({"--labels", "rooms.csv", "--report", "week.html", "week.csv"}, m_dir.path());
    QCOMPARE(r.status, 1);
    QFile page(m_dir.filePath("week.html"));
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(page.readAll());
    QXmlStreamReader xml(html.mid(html.indexOf("<html")));
    QStringList verdicts;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("span")
            && xml.attributes().value("class").startsWith(QLatin1String("verdict ")))
            verdicts << xml.readElementText();
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(verdicts, (QStringList{"calibrate", "calibrate", "calibrate", "calibrate", "calibrate",
                                    "watch", "unknown", "ok", "ok", "ok"}));
    QVERIFY(html.contains("week.csv"));
    QVERIFY(!html.contains("<script"));
}

void TestAssessCommand::badInput_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("content"); // of bad.csv, when not empty
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("rows"); // stations assessed
    QTest::addColumn<QString>("err");
    const QByteArray header
        = "time,port,station,co2_ppm,temperature_c,humidity_rh,illuminance_lux,error\r\n";
    QTest::newRow("a line that is no row")
        << QStringList{"week.csv", "bad.csv"}
        << header
               + "2026-12-08T03:00:00.000+01:00,COM9,1,420,,,,\r\n"
                 "2026-12-08T03:01:00.000+01:00,COM9,0,420,,,,\r\n"
        << 1 << 11 << "bad.csv:3: station \"0\" is not 1-247";
    QTest::newRow("a directory where a file should be")
        << QStringList{"week.csv", "folder"} << QByteArray() << 3 << 10 << "assess: folder: ";
    QTest::newRow("a file that is not readings")
        << QStringList{"bad.csv", "week.csv"}
        << QByteArray("time,port,device,baud,station\r\n2026-12-08T03:00:00.000+01:00,COM5,,,1\r\n")
        << 3 << 10 << "assess: bad.csv: line 1: not a header of reading rows";
    QTest::newRow("no readings at all")
        << QStringList{"bad.csv"} << header << 3 << 0 << "assess: no readings to assess in bad.csv";
    QTest::newRow("no file") << QStringList{} << QByteArray() << 2 << 0
                             << "co2ctl: assess wants files of readings";
    QTest::newRow("tolerances the wrong way round")
        << QStringList{"--tolerance", "100,50", "week.csv"} << QByteArray() << 2 << 0
        << "--tolerance wants the ok and the watch limits";
    QTest::newRow("no days") << QStringList{"--days", "0", "week.csv"} << QByteArray() << 2 << 0
                             << "--days wants 1-90";
    QTest::newRow("a port") << QStringList{"-p", "COM5", "week.csv"} << QByteArray() << 2 << 0
                            << "assess takes no -p";
    QTest::newRow("files and Prometheus")
        << QStringList{"--prometheus", "http://127.0.0.1:9", "week.csv"} << QByteArray() << 2 << 0
        << "assess reads files or --prometheus, not both";
    QTest::newRow("a bad occupancy in the labels")
        << QStringList{"--labels", "bad.csv", "week.csv"}
        << QByteArray("station,label,occupancy\r\n3,Room 2.03,always\r\n") << 2 << 0
        << "bad.csv line 2: occupancy \"always\" is not never-empty (or empty)";
}

void TestAssessCommand::badInput()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, content);
    QFETCH(int, status);
    QFETCH(int, rows);
    QFETCH(QString, err);
    QDir(m_dir.path()).mkpath("folder");
    QFile bad(m_dir.filePath("bad.csv"));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write(content);
    bad.close();
    const Run r = assess(QStringList{"--format", "json"} + arguments, m_dir.path());
    QVERIFY2(QString::fromUtf8(r.err).contains(err), r.err.constData());
    QCOMPARE(r.status, status);
    QCOMPARE(rowsOf(r.out).size(), rows);
}

QTEST_GUILESS_MAIN(TestAssessCommand)
#include "tst_assess_command.moc"
