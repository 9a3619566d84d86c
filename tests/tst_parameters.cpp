/*
 * Checks byte by byte the Modbus frames built for calibration parameters 0 to 2, and the refusal
 * texts shown when a write cannot be built. Qt Test runs each test function once per row of the
 * function of the same name ending in _data, and the two meet only through column names and types.
 * Read requests are built even from bad text, whereas a write request yields either a frame or a
 * refusal. Every expected frame is literal hex, so a change in scaling, rounding or register
 * numbers shows up here.
 */
#include "device/parameters.h"
#include "window_messages.h"

#include <QTest>

// The requests that read and write the calibration parameters.
class tst_parameters : public QObject
{
    Q_OBJECT

    static QString valueRefused() { return QStringLiteral("你输入的值有误!"); }
    // Differs from the value text, so a refusal row also proves which of the two inputs was turned
    // down.
    static QString stationRefused() { return QStringLiteral("你输入的设备地址格式有误!"); }

private slots:
    void readFrames_data()
    {
        // The expected bytes are station, function, register (4 plus the index) and a count of one
        // register, both high byte first; fromHex skips the blanks. Rows with eight bytes pin the
        // CRC as well.
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("station");
        QTest::addColumn<QString>("function");
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("parameter 0") << 0 << "2"
                                     << "3" << QByteArray::fromHex("0203000400 01C5F8");
        QTest::newRow("parameter 1") << 1 << "2"
                                     << "3" << QByteArray::fromHex("020300050001 9438");
        QTest::newRow("parameter 2") << 2 << "2"
                                     << "3" << QByteArray::fromHex("020300060001 6438");
        QTest::newRow("function 4 typed") << 0 << "2"
                                          << "4" << QByteArray::fromHex("020400040001");
        // Station and function are converted differently: 3.5 goes to the even neighbour 4, while
        // the station 2.9 in the next row loses its fraction and becomes 2.
        QTest::newRow("function 3.5 to even") << 0 << "2"
                                              << "3.5" << QByteArray::fromHex("020400040001");
        QTest::newRow("station 2.9 rounded down") << 0 << "2.9"
                                                  << "3" << QByteArray::fromHex("020300040001");
        // A read is not refused for a bad station: unreadable text and numbers too big for one
        // byte both go out as 0, which a write would refuse.
        QTest::newRow("station not a number goes as 0")
            << 0 << "x"
            << "3" << QByteArray::fromHex("000300040001");
        QTest::newRow("station 256 goes as 0") << 0 << "256"
                                               << "3" << QByteArray::fromHex("000300040001");
        QTest::newRow("function 256 goes as 0") << 1 << "2"
                                                << "256" << QByteArray::fromHex("020000050001");
    }
    void readFrames()
    {
        QFETCH(int, index);
        QFETCH(QString, station);
        QFETCH(QString, function);
        QFETCH(QByteArray, frame);
        const QByteArray bytes
            = modbus::toBytes(device::buildParameterReadFrame(index, {station, function}));
        // Only as many bytes as the row gives are compared, so a row may leave out the CRC; the
        // check below still covers it over the full eight bytes.
        QCOMPARE(bytes.first(frame.size()), frame);
        QVERIFY(modbus::hasValidCrc(bytes, 8));
    }

    // Station 2 throughout; the first rows are the worked write requests.
    void writes_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("frame");
        // Parameter 0 is sent in ten-thousandths, so 1.0000 becomes 10000, hex 2710. Negative
        // values have 65536 added after scaling: -1 gives 65536 - 10000 = 55536, hex D8F0.
        // Parameters 1 and 2 go unscaled, and the register is hex 0A04 plus the index.
        QTest::newRow("0: 1.0000") << 0 << "1.0000" << QByteArray::fromHex("02060A042710D1DC");
        QTest::newRow("0: 5") << 0 << "5" << QByteArray::fromHex("02060A04C3509B2C");
        QTest::newRow("0: -1") << 0 << "-1" << QByteArray::fromHex("02060A04D8F091A4");
        QTest::newRow("1: -5") << 1 << "-5" << QByteArray::fromHex("02060A05FFFB9A53");
        QTest::newRow("1: 2.5") << 1 << "2.5" << QByteArray::fromHex("02060A0500021BE1");
        QTest::newRow("2: 700.5") << 2 << "700.5" << QByteArray::fromHex("02060A0602BC6AF1");
        QTest::newRow("2: -65535") << 2 << "-65535" << QByteArray::fromHex("02060A060001ABE0");
        // Bounds and rounding: the register bytes only.
        QTest::newRow("2: 65535") << 2 << "65535" << QByteArray::fromHex("02060A06FFFF");
        QTest::newRow("1: 0.5 to even") << 1 << "0.5" << QByteArray::fromHex("02060A050000");
        QTest::newRow("1: 1.5 to even") << 1 << "1.5" << QByteArray::fromHex("02060A050002");
        QTest::newRow("0: 0.1 sends 1000") << 0 << "0.1" << QByteArray::fromHex("02060A0403E8");
        // Single precision with a rounding after each step: in double these give 1 and 0.
        QTest::newRow("0: 0.00015 product rounds to 1.5")
            << 0 << "0.00015" << QByteArray::fromHex("02060A040002");
        // The exact sum would be 65536 - 65535.5 = 0.5, which goes to the even 0; in single
        // precision it lands just above 0.5 and gives 1.
        QTest::newRow("0: -6.55355 sum rounds up")
            << 0 << "-6.55355" << QByteArray::fromHex("02060A040001");
        QTest::newRow("0: 0 passes") << 0 << "0" << QByteArray::fromHex("02060A040000");
        QTest::newRow("0: -6.5535 sends 1")
            << 0 << "-6.5535" << QByteArray::fromHex("02060A040001");
        // 65536 - 0.6 = 65535.4 rounds to 65535, the largest register value; -0.3 and -0.5 round
        // past it and are refused.
        QTest::newRow("1: -0.6 sends FF FF") << 1 << "-0.6" << QByteArray::fromHex("02060A05FFFF");
        // Negative zero must not get the 65536 added, since the result would no longer fit the
        // register.
        QTest::newRow("1: -0 is 0") << 1 << "-0" << QByteArray::fromHex("02060A050000");
        QTest::newRow("2: blanks and exponent")
            << 2 << " 7e2 " << QByteArray::fromHex("02060A0602BC");
    }
    void writes()
    {
        QFETCH(int, index);
        QFETCH(QString, value);
        QFETCH(QByteArray, frame);
        const device::ParameterWrite result
            = device::buildParameterWrite(index, value, QStringLiteral("2"));
        // The refusal is looked at first because std::get throws on the other alternative;
        // QVERIFY2 leaves the function on failure and prints the text the user would see.
        const auto *refusal = std::get_if<device::ParameterRefusal>(&result);
        QVERIFY2(!refusal, refusal ? qPrintable(app::windowMessage(*refusal)) : "");
        const QByteArray bytes = modbus::toBytes(std::get<modbus::Frame>(result));
        QCOMPARE(bytes.first(frame.size()), frame);
        QVERIFY(modbus::hasValidCrc(bytes, 8));
    }

    void refusals_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("station");
        QTest::addColumn<QString>("message");
        const QString value = valueRefused();
        const QString station = stationRefused();
        QTest::newRow("0: 5.0001 above 5") << 0 << "5.0001"
                                           << "2" << value;
        QTest::newRow("2: 65536") << 2 << "65536"
                                  << "2" << value;
        // Adding 65536 would give 0, which fits the register, so this row shows that the entered
        // value has a lower bound of its own.
        QTest::newRow("2: -65536") << 2 << "-65536"
                                   << "2" << value;
        QTest::newRow("0: -65536") << 0 << "-65536"
                                   << "2" << value;
        QTest::newRow("empty value") << 1 << ""
                                     << "2" << value;
        QTest::newRow("letters") << 2 << "abc"
                                 << "2" << value;
        QTest::newRow("comma decimal") << 0 << "1,5"
                                       << "2" << value;
        QTest::newRow("too large for a float") << 2 << "1e39"
                                               << "2" << value;
        // 65536 - 0.3 = 65535.7 rounds to 65536, one more than 16 bits hold. The limit therefore
        // has to be applied after rounding too.
        QTest::newRow("1: -0.3 rounds to 65536") << 1 << "-0.3"
                                                 << "2" << value;
        QTest::newRow("1: -0.5 rounds to even 65536") << 1 << "-0.5"
                                                      << "2" << value;
        QTest::newRow("0: -0.00001 rounds to 65536") << 0 << "-0.00001"
                                                     << "2" << value;
        // Scaled to -70000, the value is still -4464 after 65536 is added, so there is no register
        // value to send.
        QTest::newRow("0: -7 stays negative") << 0 << "-7"
                                              << "2" << value;
        QTest::newRow("station empty") << 1 << "5"
                                       << "" << station;
        QTest::newRow("station letters") << 1 << "5"
                                         << "ab" << station;
        QTest::newRow("station 0 broadcast") << 1 << "5"
                                             << "0" << station;
        // The fraction is dropped before the test for 0, so 0.5 counts as the broadcast address.
        QTest::newRow("station 0.5 broadcast") << 1 << "5"
                                               << "0.5" << station;
        QTest::newRow("station 256") << 1 << "5"
                                     << "256" << station;
        QTest::newRow("station -1") << 1 << "5"
                                    << "-1" << station;
        // Both inputs are bad here, and the expected text fixes the order of the checks.
        QTest::newRow("value checked before station") << 1 << "x"
                                                      << "x" << value;
    }
    void refusals()
    {
        QFETCH(int, index);
        QFETCH(QString, value);
        QFETCH(QString, station);
        QFETCH(QString, message);
        const device::ParameterWrite result = device::buildParameterWrite(index, value, station);
        QVERIFY(std::holds_alternative<device::ParameterRefusal>(result));
        QCOMPARE(app::windowMessage(std::get<device::ParameterRefusal>(result)), message);
    }

    void stationBounds_data()
    {
        QTest::addColumn<QString>("station");
        QTest::newRow("1") << "1";
        QTest::newRow("255") << "255";
        QTest::newRow("255.9 rounded down") << "255.9";
    }
    void stationBounds()
    {
        // Index and value are acceptable ones, so only the station can cause a refusal. 255.9
        // passes because its integer part is 255.
        QFETCH(QString, station);
        QVERIFY(
            std::holds_alternative<modbus::Frame>(device::buildParameterWrite(2, "700", station)));
    }
};

// No application object is created, so the code under test must work without one.
QTEST_APPLESS_MAIN(tst_parameters)
#include "tst_parameters.moc"
