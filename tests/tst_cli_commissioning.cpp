/*
 * Runs the commissioning parsers on small CSV texts written into the tests and compares what comes
 * back. Raw bytes go into readCsv or one of the parse functions; a parse function gives a variant
 * that holds either the parsed file or the list of its errors, and two helpers flatten that
 * variant so that a success and a failure can be compared in the same way. Slots with a _data
 * partner run once for each row the partner adds. Nothing is shared between tests, so they can run
 * in any order or alone.
 */
#include "commissioning/apply_file.h"
#include "commissioning/csv_records.h"
#include "commissioning/expect_file.h"
#include "commissioning/label_file.h"

#include <QTest>

using namespace commissioning;

namespace {

// Every error a parse gives, none when it succeeds.
template<typename Result> FileErrors errorsOf(const Result &result)
{
    // get_if gives a null pointer when the variant holds the parsed value, so a success falls
    // through to the empty list instead of throwing, as std::get would. The template therefore
    // serves the label, expectation and apply results alike.
    if (const auto *errors = std::get_if<FileErrors>(&result))
        return *errors;
    return {};
}

// The first error a parse gives, or an empty one when it succeeds.
template<typename Result> FileError errorOf(const Result &result)
{
    // value(0) gives a default FileError on an empty list, where first() would assert. Comparing
    // errorOf(x) with FileError{} is thus the check for success. It has to come before std::get on
    // the same result, which throws when the variant holds errors; a failed QCOMPARE leaves the
    // test before that.
    return errorsOf(result).value(0);
}

} // namespace

// The files of a floor's commissioning as an integrator writes them in a spreadsheet: the CSV
// reading under them, the label file, the expectations and the parameters to apply; every bad
// line refused with its number.
class tst_cli_commissioning : public QObject
{
    Q_OBJECT

private slots:
    void csvRecords_data()
    {
        // The column names and types must match the QFETCH lines in csvRecords(), which look them
        // up by name while the test runs.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QList<int>>("lines");
        QTest::addColumn<QList<QStringList>>("records");
        QTest::newRow("plain, LF") << QByteArray("station,label\n3,Room 2.14\n") << QList<int>{1, 2}
                                   << QList<QStringList>{{"station", "label"}, {"3", "Room 2.14"}};
        QTest::newRow("CR LF, blank lines left out, blanks trimmed")
            << QByteArray("a,b\r\n\r\n 1 , x y \r\n") << QList<int>{1, 3}
            << QList<QStringList>{{"a", "b"}, {"1", "x y"}};
        QTest::newRow("quotes: comma, doubled quote, line break")
            << QByteArray("a,b\n4,\"Meeting room \"\"Elbe\"\", by the door\"\n"
                          "5,\"two\nlines\"\n6,x\n")
            << QList<int>{1, 2, 3, 5}
            << QList<QStringList>{{"a", "b"},
                                  {"4", "Meeting room \"Elbe\", by the door"},
                                  {"5", "two\nlines"},
                                  {"6", "x"}};
        // The mark must not stick to the first field, or a header's first column would no longer
        // be found by its name. The literal is split after \xBF because a hex escape takes in all
        // hex digits that follow, and the "a" of the header is one.
        QTest::newRow("a spreadsheet's byte order mark, no newline at the end")
            << QByteArray("\xEF\xBB\xBF"
                          "a,b\n1,\xC3\xA4")
            << QList<int>{1, 2} << QList<QStringList>{{"a", "b"}, {"1", "ä"}};
        // The empty field is kept as an empty string, so the 3 stays in column c and does not move
        // into b.
        QTest::newRow("an empty field") << QByteArray("a,b,c\n1,,3\n") << QList<int>{1, 2}
                                        << QList<QStringList>{{"a", "b", "c"}, {"1", "", "3"}};
    }
    void csvRecords()
    {
        QFETCH(QByteArray, text);
        QFETCH(QList<int>, lines);
        QFETCH(QList<QStringList>, records);
        // readCsv gives records and errors side by side, not a variant as the parse functions do,
        // so the errors are compared first.
        const CsvText result = readCsv(text);
        QCOMPARE(result.errors, FileErrors{});
        QList<int> gotLines;
        QList<QStringList> gotRecords;
        for (const CsvRecord &r : result.records) {
            gotLines << r.line;
            gotRecords << r.fields;
        }
        QCOMPARE(gotRecords, records);
        QCOMPARE(gotLines, lines);
    }

    // Station 3 leaves its port empty and so has its label on any port; station 4 has one label
    // per port. Two lines for station 4 are no duplicate here because their ports differ.
    void labels()
    {
        const auto parsed = LabelFile::parse("station,label,port\n"
                                             "3,Room 2.14 north wall,\n"
                                             "4,\"Meeting room, east\",COM5\n"
                                             "4,Store,COM6\n");
        QCOMPARE(errorOf(parsed), FileError{});
        const LabelFile &file = std::get<LabelFile>(parsed);
        // Station 4 is listed once though two lines name it.
        QCOMPARE(file.stations(), (QList<int>{3, 4}));
        // COM6 gets station 4 by its own line and station 3 by the line without a port. On COM7,
        // which no line names, station 3 alone is left.
        QCOMPARE(file.stationsOn("COM6", "/dev/ttyUSB1"), (QList<int>{3, 4}));
        QCOMPARE(file.stationsOn("COM7", "/dev/ttyUSB2"), (QList<int>{3}));
        QCOMPARE(file.labelOf("COM9", "/dev/ttyUSB4", 3), QStringLiteral("Room 2.14 north wall"));
        QCOMPARE(file.labelOf("COM5", "/dev/ttyUSB0", 4), QStringLiteral("Meeting room, east"));
        // The file says COM5 for this label, and neither argument is COM5 here, so nothing
        // matches. A station without a label gives an empty string, not an error.
        QCOMPARE(file.labelOf("/dev/ttyUSB0", "/dev/ttyUSB0", 4), QString());
        QCOMPARE(file.labelOf("COM6", "/dev/ttyUSB1", 4), QStringLiteral("Store"));
        QCOMPARE(file.labelOf("COM5", "/dev/ttyUSB0", 5), QString());
    }

    void badFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("says");
        QTest::newRow("labels: no header") << "labels" << QByteArray("3,Room\n") << 1
                                           << "the header line names no column \"station\"";
        QTest::newRow("labels: empty") << "labels" << QByteArray("") << 0 << "empty";
        // This is the lower end of the range 1-247; the apply case with station 248 tests the
        // upper end.
        QTest::newRow("labels: station 0")
            << "labels" << QByteArray("station,label\n1,a\n0,b\n") << 3 << "\"0\" is not 1-247";
        QTest::newRow("labels: station twice")
            << "labels" << QByteArray("station,label\n7,a\n7,b\n") << 3
            << "labelled on line 2 already";
        QTest::newRow("labels: a field short") << "labels" << QByteArray("station,label\n7\n") << 2
                                               << "1 fields where the header has 2";
        QTest::newRow("labels: quote never closed")
            << "labels" << QByteArray("station,label\n7,\"Room\n8,x\n") << 2 << "never closed";
        QTest::newRow("labels: text after a quote")
            << "labels" << QByteArray("station,label\n7,\"Room\" 2\n") << 2
            << "after a closing quote";
        QTest::newRow("expect: unknown name")
            << "expect" << QByteArray("name,min,max\nalarm,800,800\nco2,350,2000\n") << 3
            << "\"co2\" is not one of";
        // A line without either bound would check nothing, so it is refused. One bound is enough,
        // as the humidity_rh line in expectations() shows.
        QTest::newRow("expect: no bound")
            << "expect" << QByteArray("name,min,max\nalarm,,\n") << 2 << "neither min nor max";
        // Equal bounds are allowed: alarm,800,800 in the case above the last one raises no error,
        // and that is how an exact value is asked for.
        QTest::newRow("expect: min above max")
            << "expect" << QByteArray("name,min,max\ntemperature_c,40,5\n") << 2
            << "min 40 is above its max 5";
        QTest::newRow("expect: not a number")
            << "expect" << QByteArray("name,min,max\nco2_ppm,350,lots\n") << 2
            << "max \"lots\" is not a number";
        QTest::newRow("apply: unknown parameter")
            << "apply" << QByteArray("station,parameter,value\n1,alarm,800\n2,gain,3\n") << 3
            << "\"gain\" is not coefficient, offset or alarm";
        // The limit is told with four decimals, the resolution a coefficient has in its register.
        QTest::newRow("apply: a value refused")
            << "apply" << QByteArray("station,parameter,value\n1,coefficient,5.5\n") << 2
            << "above 5.0000";
        QTest::newRow("apply: an alarm above the module's range")
            << "apply" << QByteArray("station,parameter,value\n1,alarm,800\n2,alarm,2000\n") << 3
            << "2000 lies outside 0..1400 ppm";
        // An empty value is refused as no number; it is not taken as 0, which would be within the
        // alarm's range of 0..1400.
        QTest::newRow("apply: no number")
            << "apply" << QByteArray("station,parameter,value\n1,alarm,\n") << 2
            << "is not a number";
        QTest::newRow("apply: station")
            << "apply" << QByteArray("station,parameter,value\n248,alarm,800\n") << 2
            << "\"248\" is not 1-247";
        QTest::newRow("apply: nothing to write")
            << "apply" << QByteArray("station,parameter,value\n") << 0 << "no line to write";
    }
    void badFiles()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, text);
        QFETCH(int, line);
        QFETCH(QString, says);
        FileError error;
        // The kind picks the parser, and whatever is neither "labels" nor "expect" goes to
        // parseApplyFile. A further kind of file needs a branch of its own here and in
        // everyBadLine().
        if (kind == QLatin1String("labels"))
            error = errorOf(LabelFile::parse(text));
        else if (kind == QLatin1String("expect"))
            error = errorOf(ExpectFile::parse(text));
        else
            error = errorOf(parseApplyFile(text));
        // When a bad file is wrongly accepted, errorOf gives an empty text, which contains none of
        // the expected words, so the case fails here.
        QVERIFY2(error.text.contains(says), qPrintable(error.text));
        QCOMPARE(error.line, line);
        QCOMPARE(errorText("floor.csv", error)
                     .startsWith(line ? QStringLiteral("floor.csv line %1: ").arg(line)
                                      : QStringLiteral("floor.csv: ")),
                 true);
    }

    // Every bad line is said, in the file's order, each once, whatever is wrong with it; the
    // good lines around them are no reason to say more.
    void everyBadLine_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QList<int>>("lines");
        QTest::newRow("labels")
            << "labels" << QByteArray("station,label\n300,a\n2,b\n3\n4,\"Room\" 4\n2,c\n0,d\n5,e\n")
            << QList<int>{2, 4, 5, 6, 7};
        QTest::newRow("expect")
            << "expect"
            << QByteArray("name,min,max\nco2,1,2\nalarm,800,800\nalarm,700,700\nhumidity_rh,,\n")
            << QList<int>{2, 4, 5};
        QTest::newRow("apply") << "apply"
                               << QByteArray("station,parameter,value\n1,alarm,800\n2,gain,1\n"
                                             "3,coefficient,9\n4,alarm,800,5\n")
                               << QList<int>{3, 4, 5};
    }
    void everyBadLine()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, text);
        QFETCH(QList<int>, lines);
        const FileErrors errors = kind == QLatin1String("labels") ? errorsOf(LabelFile::parse(text))
                                  : kind == QLatin1String("expect")
                                      ? errorsOf(ExpectFile::parse(text))
                                      : errorsOf(parseApplyFile(text));
        QList<int> got;
        for (const FileError &e : errors) {
            QVERIFY(!e.text.isEmpty());
            got << e.line;
        }
        // Comparing whole lists checks the order, the number and that no line is told twice, all
        // at once.
        QCOMPARE(got, lines);
    }

    // What a spreadsheet saves as CSV where the comma is the decimal separator: fields
    // separated by semicolons, numbers with a decimal comma. Taken as the same file with
    // commas and points.
    void semicolons()
    {
        // With semicolons between the fields, the comma in "Raum 2.01, Empfang" is plain text and
        // needs no quotes, while a semicolon inside a label does. The byte order mark needs no
        // split literal here, since "s" is no hex digit.
        const auto labels = LabelFile::parse("\xEF\xBB\xBFstation;label\r\n"
                                             "1;Raum 2.01, Empfang\r\n"
                                             "3;\"B\xC3\xBCro; Nord\"\r\n");
        QCOMPARE(errorsOf(labels), FileErrors{});
        QCOMPARE(std::get<LabelFile>(labels).labelOf("COM5", {}, 1),
                 QStringLiteral("Raum 2.01, Empfang"));
        QCOMPARE(std::get<LabelFile>(labels).labelOf("COM5", {}, 3), QStringLiteral("Büro; Nord"));

        // 5,5 can be read as 5.5 because the comma does not separate fields in this file. With
        // commas as separators the same text would be two fields.
        const auto expect
            = ExpectFile::parse("name;min;max\ntemperature_c;5,5;40\nalarm;800;800\n");
        QCOMPARE(errorsOf(expect), FileErrors{});
        const Expectation &t = std::get<ExpectFile>(expect).expectations().first();
        QCOMPARE(*t.min, 5.5);
        QCOMPARE(*t.max, 40.0);

        const auto writes = parseApplyFile("station;parameter;value\n1;coefficient;1,0250\n"
                                           "2;offset;-20\n");
        QCOMPARE(errorsOf(writes), FileErrors{});
        // A coefficient goes into its register times 10000, so 1,0250 becomes 10250. A negative
        // offset is stored as 16-bit two's complement: 65536 - 20 = 65516.
        QCOMPARE(std::get<QList<PlannedWrite>>(writes).value(0).registerValue, quint16(10250));
        QCOMPARE(std::get<QList<PlannedWrite>>(writes).value(1).registerValue, quint16(65516));

        // A semicolon file's bad line is said as any other.
        QCOMPARE(errorOf(LabelFile::parse("station;label\n1;a\n1;b\n")).line, 3);
    }

    // A separator co2ctl does not read is said as the separator, not as a missing column.
    void otherSeparatorIsSaid()
    {
        // Neither a comma nor a semicolon is in the header, so the whole line is one field.
        // Without this message the user would read that "station" is missing while seeing it in
        // the file.
        const FileError error = errorOf(LabelFile::parse("station\tlabel\n1\tRoom\n"));
        QCOMPARE(error.line, 1);
        QVERIFY2(error.text.contains(QLatin1String("separated by tabs")), qPrintable(error.text));
    }

    // A survey row against the expectations: the first reason, in the file's order.
    void expectations_data()
    {
        // The values follow the columns list in expectations() without its first entry, the
        // station, which the test adds itself.
        QTest::addColumn<QStringList>(
            "values"); // alarm, co2_ppm, temperature_c, error, humidity_rh
        QTest::addColumn<QString>("result");
        QTest::newRow("pass") << QStringList{"800", "612", "21.50", "", "45.12"} << "pass";
        // 2000 equals the highest co2_ppm allowed, 5.00 the lowest temperature and 95.00 the
        // highest humidity; all three still pass. humidity_rh has no lower bound.
        QTest::newRow("bounds are inclusive, one may be open")
            << QStringList{"800", "2000", "5.00", "", "95.00"} << "pass";
        QTest::newRow("the last check fails") << QStringList{"800", "612", "21.50", "", "96.00"}
                                              << "fail: humidity_rh 96.00 above 95";
        // Where min and max are the same, the reason reads "not 800" and not "below 800", since
        // one exact value is expected.
        QTest::newRow("a parameter that differs")
            << QStringList{"700", "612", "21.50", "", "45.12"} << "fail: alarm 700, not 800";
        QTest::newRow("above") << QStringList{"800", "2450", "21.50", "", "45.12"}
                               << "fail: co2_ppm 2450 above 2000";
        QTest::newRow("below") << QStringList{"800", "612", "3.10", "", "45.12"}
                               << "fail: temperature_c 3.10 below 5";
        QTest::newRow("the first reason only")
            << QStringList{"700", "2450", "3.10", "", "45.12"} << "fail: alarm 700, not 800";
        // An error in the row is the reason even though the alarm is empty too; otherwise the
        // result would say "alarm not read" and hide the timeout.
        QTest::newRow("an error before all")
            << QStringList{"", "", "", "timeout", "45.12"} << "fail: timeout";
        QTest::newRow("missing") << QStringList{"", "", "", "missing", "45.12"} << "fail: missing";
        // An empty cell without an error is a failure, so a value that was never read cannot pass
        // unseen.
        QTest::newRow("a value not read")
            << QStringList{"800", "", "21.50", "", "45.12"} << "fail: co2_ppm not read";
    }
    void expectations()
    {
        QFETCH(QStringList, values);
        QFETCH(QString, result);
        const auto parsed = ExpectFile::parse("name,min,max\n"
                                              "alarm,800,800\n"
                                              "co2_ppm,350,2000\n"
                                              "temperature_c,5,40\n"
                                              "humidity_rh,,95\n");
        QCOMPARE(errorOf(parsed), FileError{});
        // The station and error columns have no line among the expectations, so a cell's place in
        // the row differs from its place in the file; the cells have to be found by column name.
        // Row and columns need the same length: one station and five values make six.
        const QStringList columns{"station",       "alarm", "co2_ppm",
                                  "temperature_c", "error", "humidity_rh"};
        record::Row row{record::Cell::number(3)};
        for (const QString &v : values)
            row << record::Cell::textOrEmpty(v);

        QCOMPARE(std::get<ExpectFile>(parsed).result(columns, row), result);
    }

    // param get's rows as they are, whatever their columns' order; an offset signed or as
    // its register's two's complement writes the same register.
    void applyParamGetRows()
    {
        // The time, port and register columns are not needed for a write and do not stop the
        // parse, so saved output can be applied without editing.
        const auto parsed
            = parseApplyFile("time,port,station,parameter,value,register\r\n"
                             "2026-12-16T09:20:41.310+01:00,COM5,1,coefficient,1.0250,10250\r\n"
                             "2026-12-16T09:20:41.320+01:00,COM5,1,offset,-20,65516\r\n"
                             "2026-12-16T09:20:41.330+01:00,COM5,2,offset,65516,65516\r\n"
                             "2026-12-16T09:20:41.340+01:00,COM5,2,alarm,800,800\r\n");
        QCOMPARE(errorOf(parsed), FileError{});
        const auto writes = std::get<QList<PlannedWrite>>(parsed);
        QCOMPARE(writes.size(), 4);
        using P = module::Parameter;
        const QList<std::tuple<int, int, P, quint16>> expected{{2, 1, P::Coefficient, 10250},
                                                               {3, 1, P::Offset, 65516},
                                                               {4, 2, P::Offset, 65516},
                                                               {5, 2, P::Alarm, 800}};
        // The size was compared before this loop, so expected[i] stays within its four entries.
        for (qsizetype i = 0; i < writes.size(); ++i) {
            const auto [line, station, parameter, value] = expected[i];
            QCOMPARE(writes[i].line, line);
            QCOMPARE(writes[i].station, station);
            QCOMPARE(writes[i].parameter, parameter);
            QCOMPARE(writes[i].registerValue, value);
        }
        // The three columns alone, in another order.
        const auto bare = parseApplyFile("value,station,parameter\n900,3,alarm\n");
        QCOMPARE(errorOf(bare), FileError{});
        QCOMPARE(std::get<QList<PlannedWrite>>(bare).first().registerValue, quint16(900));
    }
};

// No application object is created, as parsing text in memory needs none. The .moc include below
// is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_APPLESS_MAIN(tst_cli_commissioning)
#include "tst_cli_commissioning.moc"
