/*
 * Checks the text made from the 16-bit value in bytes 3 and 4 of a read reply, high byte first.
 * Parameter 0 is shown in ten-thousandths with four decimals (2710 is 10000, shown as 1.0000), 1
 * and 2 as whole numbers. texts covers replies that give a text, nothingToShow those that must
 * give none.
 */
#include "device/decode_parameter.h"

#include <QTest>

// The text a parameter field shows for the value a read reply carries.
class tst_decode_parameter : public QObject
{
    Q_OBJECT

private slots:
    void texts_data()
    {
        QTest::addColumn<int>("paramIndex");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("text");
        QTest::newRow("0: 1.0000") << 0 << QByteArray::fromHex("0203022710") << "1.0000";
        QTest::newRow("0: 0.0000") << 0 << QByteArray::fromHex("0203020000") << "0.0000";
        QTest::newRow("0: 6.5535") << 0 << QByteArray::fromHex("020302FFFF") << "6.5535";
        QTest::newRow("0: 0.2000") << 0 << QByteArray::fromHex("02030207D0") << "0.2000";
        QTest::newRow("0: 0.0001") << 0 << QByteArray::fromHex("0203020001") << "0.0001";
        QTest::newRow("2: 700") << 2 << QByteArray::fromHex("02030202BC") << "700";
        // FFFB would be -5 as a signed number; here it stays unsigned.
        QTest::newRow("1: 65531 unsigned") << 1 << QByteArray::fromHex("020302FFFB") << "65531";
        QTest::newRow("1: 0") << 1 << QByteArray::fromHex("0203020000") << "0";
        QTest::newRow("bytes after 4 not used")
            << 2 << QByteArray::fromHex("02030202BC6AF1") << "700";
    }
    void texts()
    {
        QFETCH(int, paramIndex);
        QFETCH(QByteArray, reply);
        QFETCH(QString, text);
        QCOMPARE(device::decodeParameter(reply, paramIndex), std::optional<QString>(text));
    }

    void nothingToShow_data()
    {
        QTest::addColumn<int>("paramIndex");
        QTest::addColumn<QByteArray>("reply");
        // These four bytes end with the high half of the value; the low half would be byte 4.
        QTest::newRow("reply ends before byte 4") << 1 << QByteArray::fromHex("02030227");
        QTest::newRow("empty reply") << 0 << QByteArray();
        // The reply is complete, so the index alone leaves nothing to show.
        QTest::newRow("no such parameter") << 3 << QByteArray::fromHex("0203022710");
    }
    void nothingToShow()
    {
        QFETCH(int, paramIndex);
        QFETCH(QByteArray, reply);
        // An empty text would fail here: it is not nullopt.
        QCOMPARE(device::decodeParameter(reply, paramIndex), std::nullopt);
    }
};

QTEST_APPLESS_MAIN(tst_decode_parameter)
#include "tst_decode_parameter.moc"
