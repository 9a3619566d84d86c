#include "output/frame_trace.h"
#include "output/row_writer.h"
#include "output/text_table.h"

#include "record/reading.h"

#include <QTest>
#include <QTimeZone>

using namespace output;

using record::Cell;

namespace {

const QDateTime kTime(QDate(2026, 12, 16), QTime(9, 15, 2, 125), QTimeZone(3600));

record::Row readingRow(int co2, const char *error = nullptr)
{
    record::Reading r;
    r.time = kTime;
    r.port = QStringLiteral("COM4");
    r.station = 12;
    if (error)
        r.error = modbus::ExchangeError{modbus::ExchangeError::Kind::Timeout, 0};
    else
        r.measurement = module::measurementFrom(0, {quint16(co2), 2350, 4512, 300});
    return record::readingRow(r);
}

QByteArray written(OutputFormat format, bool streaming, const QStringList &columns,
                   const QList<record::Row> &rows, int terminalColumns = 0)
{
    QByteArray out;
    const auto writer = makeRowWriter(
        format, [&out](const QByteArray &line) { out += line; }, streaming, terminalColumns);
    writer->begin(columns);
    for (const record::Row &row : rows)
        writer->write(row);
    writer->end();
    return out;
}

} // namespace

// How co2ctl writes its rows (CSV, JSON Lines, the aligned table) and its trace lines.
class tst_cli_output : public QObject
{
    Q_OBJECT

private slots:
    void csvAndJson()
    {
        const QStringList columns = record::readingColumns();
        const QList<record::Row> rows{readingRow(450), readingRow(0, "timeout")};
        QCOMPARE(written(OutputFormat::Csv, true, columns, rows),
                 QByteArray("time,port,station,co2_ppm,temperature_c,humidity_rh,illuminance_lux,"
                            "error\r\n"
                            "2026-12-16T09:15:02.125+01:00,COM4,12,450,23.50,45.12,300,\r\n"
                            "2026-12-16T09:15:02.125+01:00,COM4,12,,,,,timeout\r\n"));
        QCOMPARE(
            written(OutputFormat::Json, true, columns, rows),
            QByteArray("{\"time\":\"2026-12-16T09:15:02.125+01:00\",\"port\":\"COM4\","
                       "\"station\":12,\"co2_ppm\":450,\"temperature_c\":23.50,"
                       "\"humidity_rh\":45.12,\"illuminance_lux\":300,\"error\":null}\n"
                       "{\"time\":\"2026-12-16T09:15:02.125+01:00\",\"port\":\"COM4\","
                       "\"station\":12,\"co2_ppm\":null,\"temperature_c\":null,"
                       "\"humidity_rh\":null,\"illuminance_lux\":null,\"error\":\"timeout\"}\n"));
    }

    // Captions with units, numbers to the right, two blanks apart, no blanks at the end.
    void tableAsRowsCome()
    {
        const QList<record::Row> rows{readingRow(450), readingRow(1200), readingRow(0, "t")};
        const QList<QByteArray> lines
            = written(OutputFormat::Table, true, record::readingColumns(), rows).split('\n');
        QCOMPARE(lines.size(), 5); // header, three rows, the empty rest after the last LF
        QCOMPARE(lines[0],
                 QByteArray("time                           port   station  co2 (ppm)  "
                            "temperature (°C)  humidity (%Rh)  illuminance (Lux)  error"));
        QCOMPARE(lines[1], QByteArray("2026-12-16T09:15:02.125+01:00  COM4        12        450  "
                                      "           23.50           45.12                300"));
        QCOMPARE(lines[2].indexOf("1200") + 4, lines[1].indexOf("450") + 3);
        QVERIFY(lines[3].endsWith("  timeout"));
        QCOMPARE(QString::fromUtf8(lines[3]).indexOf(u"timeout"),
                 QString::fromUtf8(lines[0]).indexOf(u"error"));
    }

    // On a terminal that the table's rows with two blanks between the columns would fill,
    // one blank: a read's rows, "disconnected" ones too, stay on one line of a Windows
    // console's 120 columns (a line that reaches the last column wraps).
    void tableOnANarrowTerminal_data()
    {
        QTest::addColumn<int>("terminal"); // its columns; 0: not a terminal
        QTest::addColumn<bool>("narrow");
        QTest::newRow("not a terminal") << 0 << false;
        QTest::newRow("wide") << 200 << false;
        QTest::newRow("a Windows console") << 120 << true;
        QTest::newRow("80 columns") << 80 << true;
    }
    void tableOnANarrowTerminal()
    {
        QFETCH(int, terminal);
        QFETCH(bool, narrow);
        const QList<record::Row> rows{readingRow(450), readingRow(0, "t")};
        const QStringList columns = record::readingColumns();
        for (const bool streaming : {true, false}) {
            const QList<QByteArray> wide
                = written(OutputFormat::Table, streaming, columns, rows).split('\n');
            const QList<QByteArray> lines
                = written(OutputFormat::Table, streaming, columns, rows, terminal).split('\n');
            // The header and the timeout row fill every column: a blank less between each.
            const qsizetype saved = narrow ? columns.size() - 1 : 0;
            for (const int i : {0, 2})
                QCOMPARE(lines[i].size(), wide[i].size() - saved);
            QCOMPARE(QString::fromUtf8(lines[2]).indexOf(u"timeout"),
                     QString::fromUtf8(lines[0]).indexOf(u"error"));
            // A disconnected row: "disconnected" under "error".
            if (narrow)
                QVERIFY(QString::fromUtf8(lines[0]).size() - 5 + 12 < 120);
        }
    }

    // A table that waits for its rows fits its columns to them.
    void tableFitted()
    {
        const QStringList columns{"port", "device", "baud", "station", "found_by"};
        const QList<record::Row> rows{
            {Cell::textOf("COM5"), Cell::textOf("/dev/ttyUSB0"), Cell::number(9600),
             Cell::number(3), Cell::textOf("address")},
            {Cell::textOf("/dev/serial/by-id/usb-x"), Cell::textOf("/dev/serial/by-id/usb-x"),
             Cell::number(19200), Cell::number(12), Cell::textOf("read")}};
        QCOMPARE(written(OutputFormat::Table, false, columns, rows),
                 QByteArray("port                     device                    baud  station  "
                            "found by\n"
                            "COM5                     /dev/ttyUSB0              9600        3  "
                            "address\n"
                            "/dev/serial/by-id/usb-x  /dev/serial/by-id/usb-x  19200       12  "
                            "read\n"));
        // With no rows, the header alone.
        QCOMPARE(written(OutputFormat::Table, true, columns, {}),
                 QByteArray("port   device  baud  station  found by\n"));
    }

    void captions()
    {
        QCOMPARE(tableColumn("temperature_c").caption, QStringLiteral("temperature (°C)"));
        QCOMPARE(tableColumn("alarm").caption, QStringLiteral("alarm (ppm)"));
        QCOMPARE(tableColumn("coefficient").caption, QStringLiteral("coefficient"));
        QVERIFY(tableColumn("coefficient").number);
        QVERIFY(!tableColumn("error").number);
        QCOMPARE(tableColumn("by_id").caption, QStringLiteral("by id"));
        QCOMPARE(tableColumn("serial").caption, QStringLiteral("serial number"));
        QCOMPARE(tableColumn("vid_pid").caption, QStringLiteral("vid:pid"));
        QCOMPARE(tableColumn("old_value").caption, QStringLiteral("old value"));
        QVERIFY(tableColumn("old_value").number);
    }

    // A gateway's exceptions, said in words in the table only: CSV and JSON keep the code.
    void gatewayWords()
    {
        QCOMPARE(tableCellText(QStringLiteral("exception 11")),
                 QStringLiteral("exception 11 (the gateway got no answer from the station)"));
        QVERIFY(tableCellText(QStringLiteral("exception 10")).contains(u"no answer"));
        QCOMPARE(tableCellText(QStringLiteral("exception 2")), QStringLiteral("exception 2"));
        QCOMPARE(tableCellText(QStringLiteral("110")), QStringLiteral("110"));
    }

    void traceLines()
    {
        QCOMPARE(traceLine(kTime, TraceDirection::Sent, QByteArray::fromHex("0103000000044409")),
                 QStringLiteral("2026-12-16T09:15:02.125+01:00 > 01 03 00 00 00 04 44 09 "));
        QCOMPARE(traceLine(kTime, TraceDirection::Received, QByteArray::fromHex("FA2501")),
                 QStringLiteral("2026-12-16T09:15:02.125+01:00 < FA 25 01 "));
        // Bytes that never made a reply, and why.
        QCOMPARE(traceLine(kTime, TraceDirection::Received, QByteArray::fromHex("0001000000030183"),
                           QStringLiteral("late: transaction 1, dropped")),
                 QStringLiteral("2026-12-16T09:15:02.125+01:00 < 00 01 00 00 00 03 01 83 "
                                "(late: transaction 1, dropped)"));
    }
};

QTEST_APPLESS_MAIN(tst_cli_output)
#include "tst_cli_output.moc"
