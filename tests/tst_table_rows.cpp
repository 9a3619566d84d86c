/*
 * Checks the text forms of a record from the bottom up: single CSV and JSON lines, the time stamp,
 * then whole readings that use all of these. A reading is built from raw registers by
 * module::measurementFrom, turned into cells by readingRow, and the same cells are written as CSV
 * and as JSON. The two forms are compared byte for byte, line ends included, so a change in column
 * order, decimals or the marking of missing values shows up here.
 */
#include "record/reading.h"
#include "record/table_rows.h"

#include <QTest>
#include <QTimeZone>

using namespace record;

namespace {

// JSON written with ' for ", which keeps the expected lines readable.
QByteArray q(const char *text)
{
    // Every apostrophe is replaced, so text passed in here cannot contain one of its own.
    return QByteArray(text).replace('\'', '"');
}

} // namespace

// The rows co2ctl prints and the window records: CSV by RFC 4180, JSON Lines, the time.
class tst_table_rows : public QObject
{
    Q_OBJECT

private slots:
    void csvFields_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QByteArray>("line");
        // An empty last field still leaves its comma, which keeps the number of columns constant.
        QTest::newRow("plain") << QStringList{"a", "12", ""} << QByteArray("a,12,\r\n");
        QTest::newRow("comma") << QStringList{"a,b"} << QByteArray("\"a,b\"\r\n");
        QTest::newRow("quote doubled")
            << QStringList{"say \"hi\""} << QByteArray("\"say \"\"hi\"\"\"\r\n");
        // A lone LF or a lone CR is enough to need quotes, and the break itself is kept unchanged
        // inside them.
        QTest::newRow("line break")
            << QStringList{"a\nb", "c\rd"} << QByteArray("\"a\nb\",\"c\rd\"\r\n");
        QTest::newRow("UTF-8") << QStringList{"温度"} << QString("温度\r\n").toUtf8();
    }
    void csvFields()
    {
        QFETCH(QStringList, fields);
        QFETCH(QByteArray, line);
        QCOMPARE(csvLine(fields), line);
    }

    void json()
    {
        const QStringList columns{"port", "station", "co2_ppm", "error", "note"};
        const Row row{Cell::textOf("/dev/tty\"USB\"0\\"), Cell::number(3), Cell::number("23.50"),
                      Cell{}, Cell::textOf("a\nb\x01")};
        QCOMPARE(jsonLine(columns, row),
                 QByteArray("{\"port\":\"/dev/tty\\\"USB\\\"0\\\\\",\"station\":3,"
                            "\"co2_ppm\":23.50,\"error\":null,\"note\":\"a\\nb\\u0001\"}\n"));
    }

    void isoTimes_data()
    {
        QTest::addColumn<int>("offsetSeconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("east") << 3600 << "2026-12-16T09:15:02.125+01:00";
        QTest::newRow("UTC") << 0 << "2026-12-16T09:15:02.125+00:00";
        // The sign covers hours and minutes together: -(10800 + 1800) is -12600 seconds, written
        // -03:30.
        QTest::newRow("west, half hours") << -(3 * 3600 + 1800) << "2026-12-16T09:15:02.125-03:30";
    }
    void isoTimes()
    {
        QFETCH(int, offsetSeconds);
        QFETCH(QString, text);
        const QDateTime t(QDate(2026, 12, 16), QTime(9, 15, 2, 125), QTimeZone(offsetSeconds));
        QCOMPARE(isoTime(t), text);
    }

    void readingRows_data()
    {
        QTest::addColumn<QList<quint16>>("registers");
        QTest::addColumn<int>("start");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QByteArray>("json");
        const QByteArray head = "2026-12-16T09:15:02.125+01:00,COM4,1,";
        const QByteArray jhead
            = q("{'time':'2026-12-16T09:15:02.125+01:00','port':'COM4','station':1,");
        // Temperature and humidity registers hold hundredths: 2351 becomes 23.51, and 4500 becomes
        // 45.00 with both decimals kept.
        QTest::newRow("four values")
            << QList<quint16>{450, 2351, 4500, 300} << 0 << false
            << head + "450,23.51,45.00,300,\r\n"
            << jhead
                   + q("'co2_ppm':450,'temperature_c':23.51,'humidity_rh':45.00,"
                       "'illuminance_lux':300,'error':null}\n");
        // The start register decides what the values mean: from 1 on, the first one is the
        // temperature. The CO2 value was not read, so it is empty in CSV and null in JSON, never
        // 0.
        QTest::newRow("from register 1")
            << QList<quint16>{2351, 4500, 300} << 1 << false << head + ",23.51,45.00,300,\r\n"
            << jhead
                   + q("'co2_ppm':null,'temperature_c':23.51,'humidity_rh':45.00,"
                       "'illuminance_lux':300,'error':null}\n");
        // The registers are the same good ones as in the first row, which shows that the error
        // alone blanks all four values.
        QTest::newRow("crc") << QList<quint16>{450, 2351, 4500, 300} << 0 << true
                             << head + ",,,,crc\r\n"
                             << jhead
                                    + q("'co2_ppm':null,'temperature_c':null,'humidity_rh':null,"
                                        "'illuminance_lux':null,'error':'crc'}\n");
    }
    void readingRows()
    {
        QFETCH(QList<quint16>, registers);
        QFETCH(int, start);
        QFETCH(bool, failed);
        QFETCH(QByteArray, csv);
        QFETCH(QByteArray, json);
        // The zone of 3600 seconds gives the +01:00 that the expected lines begin with.
        Reading r{QDateTime(QDate(2026, 12, 16), QTime(9, 15, 2, 125), QTimeZone(3600)), "COM4", 1,
                  module::measurementFrom(quint32(start), registers), std::nullopt};
        if (failed)
            r.error = modbus::ExchangeError{modbus::ExchangeError::Kind::Crc};
        QCOMPARE(csvHeader(readingColumns()),
                 QByteArray("time,port,station,co2_ppm,temperature_c,humidity_rh,"
                            "illuminance_lux,error\r\n"));
        QCOMPARE(csvRow(readingRow(r)), csv);
        QCOMPARE(jsonLine(readingColumns(), readingRow(r)), json);
    }

    void errorTexts()
    {
        using K = modbus::ExchangeError::Kind;
        QCOMPARE(modbus::ExchangeError{K::Timeout}.text(), "timeout");
        // The extra parentheses keep the macro from taking the comma inside the braces as the end
        // of its first argument.
        QCOMPARE((modbus::ExchangeError{K::Exception, 2}.text()), "exception 2");
        QCOMPARE(modbus::ExchangeError{K::Malformed}.text(), "malformed");
        QCOMPARE(modbus::ExchangeError{K::Disconnected}.text(), "disconnected");
    }
};

QTEST_APPLESS_MAIN(tst_table_rows)
#include "tst_table_rows.moc"
