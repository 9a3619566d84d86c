/*
 * Pins down how the four text fields of a query are judged and then turned into the 8 bytes of a
 * Modbus RTU request. One test passes them to measure::checkQueryFields and compares the resulting
 * message; the other passes them to measure::buildQueryFrame and compares bytes, CRC and expected
 * reply length. The two belong together: several values that the check lets through are changed on
 * their way into the frame.
 */
#include "measure/query.h"
#include "modbus/frame.h"
#include "window_messages.h"

#include <QTest>

class tst_query : public QObject
{
    Q_OBJECT

private slots:
    // Fields in the order station, function, start, count.
    void checks_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("message");
        const QString station = QStringLiteral("你输入的设备地址格式有误!");
        const QString function = QStringLiteral("你输入的功能码格式有误!");
        const QString count = QStringLiteral("你输入的数据长度格式有误!");
        const QString start = QStringLiteral("你输入的起始地址格式有误!");
        const QString range = QStringLiteral("你输入的数据长度格式有误,正确的值应该为1-7!");
        QTest::newRow("defaults") << QStringList{"1", "3", "0", "4"} << QString();
        QTest::newRow("empty station first") << QStringList{"", "x", "x", "x"} << station;
        QTest::newRow("function before count") << QStringList{"1", "f", "0", "c"} << function;
        // Both start and count are bad here and the count is reported, so the order of checking is
        // station, function, count, start, not the order of the fields.
        QTest::newRow("count before start") << QStringList{"1", "3", "s", "c"} << count;
        QTest::newRow("start") << QStringList{"1", "3", "s", "4"} << start;
        QTest::newRow("count 7") << QStringList{"1", "3", "0", "7"} << QString();
        // The range is applied to the whole part: 7.9 counts as 7 and passes, while 0.5 below
        // counts as 0 and is refused.
        QTest::newRow("count 7.9") << QStringList{"1", "3", "0", "7.9"} << QString();
        QTest::newRow("count 1") << QStringList{"1", "3", "0", "1"} << QString();
        QTest::newRow("count 8") << QStringList{"1", "3", "0", "8"} << range;
        QTest::newRow("count 0") << QStringList{"1", "3", "0", "0"} << range;
        QTest::newRow("count -1") << QStringList{"1", "3", "0", "-1"} << range;
        QTest::newRow("count 0.5") << QStringList{"1", "3", "0", "0.5"} << range;
        QTest::newRow("station out of byte range passes")
            << QStringList{"300", "3", "0", "4"} << QString();
    }
    void checks()
    {
        QFETCH(QStringList, fields);
        QFETCH(QString, message);
        const auto result = measure::checkQueryFields({fields[0], fields[1], fields[2], fields[3]});
        QCOMPARE(result ? app::windowMessage(*result) : QString(), message);
    }

    void frames_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<int>("replyLen");
        // Four registers of two bytes, plus station, function, byte count and two CRC bytes, make
        // a reply of 3 + 8 + 2 = 13.
        QTest::newRow("defaults") << QStringList{"1", "3", "0", "4"}
                                  << QByteArray::fromHex("0103000000044409") << 13;
        QTest::newRow("start 2 count 2")
            << QStringList{"1", "3", "2", "2"} << QByteArray::fromHex("01030002000265CB") << 9;
        QTest::newRow("count 1") << QStringList{"1", "3", "0", "1"}
                                 << QByteArray::fromHex("010300000001840A") << 7;
        // Expected frames of six bytes leave out the CRC, which hasValidCrc checks in frames().
        QTest::newRow("count 7.9")
            << QStringList{"1", "3", "0", "7.9"} << QByteArray::fromHex("010300000007") << 19;
        // The function is rounded with halves going to the even number, 3.5 to 4 and 2.5 to 2,
        // whereas count 7.9 and station 1.9 are cut down to 7 and 1.
        QTest::newRow("function 3.5 sends 4")
            << QStringList{"1", "3.5", "0", "4"} << QByteArray::fromHex("010400000004") << 13;
        QTest::newRow("function 2.5 sends 2")
            << QStringList{"1", "2.5", "0", "4"} << QByteArray::fromHex("010200000004") << 13;
        QTest::newRow("station 256 sends 0")
            << QStringList{"256", "3", "0", "4"} << QByteArray::fromHex("000300000004") << 13;
        QTest::newRow("station -1 sends 0")
            << QStringList{"-1", "3", "0", "4"} << QByteArray::fromHex("000300000004") << 13;
        QTest::newRow("station 1.9 sends 1")
            << QStringList{"1.9", "3", "0", "4"} << QByteArray::fromHex("010300000004") << 13;
        // A start of 300 becomes 0 just as station 256 does, although the start takes two bytes in
        // the frame.
        QTest::newRow("start 300 sends 0")
            << QStringList{"1", "3", "300", "4"} << QByteArray::fromHex("010300000004") << 13;
    }
    void frames()
    {
        QFETCH(QStringList, fields);
        QFETCH(QByteArray, frame);
        QFETCH(int, replyLen);
        const modbus::Frame f
            = measure::buildQueryFrame({fields[0], fields[1], fields[2], fields[3]});
        const QByteArray bytes = modbus::toBytes(f);
        QCOMPARE(bytes.first(frame.size()), frame);
        QVERIFY(modbus::hasValidCrc(bytes, 8));
        // The length comes from f[5], the low byte of the count actually sent: 7.9 was sent as 7,
        // hence 5 + 14 = 19.
        QCOMPARE(modbus::readReplyLength(f[5]), replyLen);
    }
};

QTEST_APPLESS_MAIN(tst_query)
#include "tst_query.moc"
