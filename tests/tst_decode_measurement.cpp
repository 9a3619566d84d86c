/*
 * Checks how the reply to a register read becomes the texts of four display boxes. Each row of
 * decode_data hands decode a raw reply, the start register as text, the four expected texts and a
 * box count; decode turns the start text into a number first and decodes the reply with it.
 * slotTexts checks the number format of single slots without a reply.
 */
#include "measure/decode_measurement.h"
#include "measure/query.h"

#include <QTest>

class tst_decode_measurement : public QObject
{
    Q_OBJECT

private slots:
    // Expected texts per box, "-" where the box keeps its text.
    void decode_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<int>("blackBoxes");
        const QByteArray four = QByteArray::fromHex("010308019A09C4177000649ADE");
        QTest::newRow("four registers from 0")
            << four << "0" << QStringList{"410", "25.00", "60.00", "100"} << 4;
        // fromHex skips the spaces. The reply ends in 0000 where a CRC belongs and its values are
        // still expected, so decoding must not depend on the CRC.
        QTest::newRow("start 1 lands in slot 0")
            << QByteArray::fromHex("010306 0001 0002 0003 0000") << "1"
            << QStringList{"1", "0.02", "0.03", "-"} << 3;
        QTest::newRow("start 2: slots 2 and 3")
            << QByteArray::fromHex("010304 1770 0064 0000") << "2"
            << QStringList{"-", "-", "60.00", "100"} << 2;
        // The count follows the registers that arrived, not the boxes that got a text: two
        // registers give 2 here though no box changes.
        QTest::newRow("start 3: nothing shown") << QByteArray::fromHex("010304 1770 0064 0000")
                                                << "3" << QStringList{"-", "-", "-", "-"} << 2;
        QTest::newRow("start text changed to letters: offset 0")
            << four << "abc" << QStringList{"410", "25.00", "60.00", "100"} << 4;
        // Rounding up to 2 would put the 5 in box 2 as 0.05.
        QTest::newRow("start 1.7 rounds down to 1")
            << QByteArray::fromHex("010302 0005 0000") << "1.7" << QStringList{"5", "-", "-", "-"}
            << 1;
        // FF9C is 65436, shown as 654.36; read as a signed number it would be -100 and show -1.00.
        QTest::newRow("unsigned temperature") << QByteArray::fromHex("010304 0000 FF9C 0000") << "0"
                                              << QStringList{"0", "654.36", "-", "-"} << 2;
        QTest::newRow("small values") << QByteArray::fromHex("010304 0000 0005 0000") << "0"
                                      << QStringList{"0", "0.05", "-", "-"} << 2;
        QTest::newRow("byte count 0")
            << QByteArray::fromHex("010300 0000") << "0" << QStringList{"-", "-", "-", "-"} << 0;
        // One byte is half a register, so nothing is shown or counted.
        QTest::newRow("byte count 1")
            << QByteArray::fromHex("010301 01 0000") << "0" << QStringList{"-", "-", "-", "-"} << 0;
        // The byte count promises four registers, two arrived whole, one half: never read past.
        QTest::newRow("count promises more than arrived")
            << QByteArray::fromHex("010308 019A 09C4 17") << "0"
            << QStringList{"410", "25.00", "-", "-"} << 2;
        QTest::newRow("too short for a byte count")
            << QByteArray::fromHex("0103") << "0" << QStringList{"-", "-", "-", "-"} << 0;
        // The byte count, not the request, decides how many registers are read.
        QTest::newRow("seven registers")
            << QByteArray::fromHex("01030E 0001 0002 0003 0004 0005 0006 0007 0000") << "0"
            << QStringList{"1", "0.02", "0.03", "4"} << 4;
    }
    void decode()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, start);
        QFETCH(QStringList, texts);
        QFETCH(int, blackBoxes);
        const measure::MeasurementDisplay d
            = measure::decodeMeasurement(reply, measure::startRegister(start));
        // A box without a value compares as "-", so a row must list four texts, one for each box.
        for (int box = 0; box < 4; ++box)
            QCOMPARE(d.texts[box].value_or(QStringLiteral("-")), texts[box]);
        QCOMPARE(d.blackBoxes, blackBoxes);
    }

    void slotTexts()
    {
        QCOMPARE(measure::slotText(0, 65535), QStringLiteral("65535"));
        QCOMPARE(measure::slotText(1, 2500), QStringLiteral("25.00"));
        QCOMPARE(measure::slotText(2, 65535), QStringLiteral("655.35"));
        // Slots past the four boxes have formats too: 4 has two decimals, 6 is a whole number.
        QCOMPARE(measure::slotText(4, 7), QStringLiteral("0.07"));
        QCOMPARE(measure::slotText(6, 12), QStringLiteral("12"));
    }
};

QTEST_APPLESS_MAIN(tst_decode_measurement)
#include "tst_decode_measurement.moc"
