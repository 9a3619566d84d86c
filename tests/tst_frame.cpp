/*
 * Compares the frame helpers with literal bytes: CRC over plain data, CRC sealed into an
 * eight-byte frame, field layout, hex traces and the CRC check on replies. Each table-driven slot
 * runs once for every row that the _data slot of the same name has filled, and fetches its columns
 * by name. Expected CRCs are mostly written out rather than computed, so a mistake shared by
 * sealing and checking would still show. The slots keep no state between them, so their order does
 * not matter.
 */
#include "modbus/frame.h"
#include "modbus/hex_text.h"

#include <QTest>

using namespace modbus;

class tst_frame : public QObject
{
    Q_OBJECT

private slots:
    void crcCatalogueVectors_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("crc");
        QTest::newRow("check value") << QByteArray("123456789") << 0x4B37;
        // With no bytes to fold in, the CRC stays at its start value.
        QTest::newRow("empty") << QByteArray() << 0xFFFF;
        // As a number the CRC is 0x0944; in a frame the low byte goes first, so the same query
        // ends in 44 09.
        QTest::newRow("query 01 03 00 00 00 04") << QByteArray::fromHex("010300000004") << 0x0944;
        QTest::newRow("address request") << QByteArray::fromHex("FA2502000001") << 0xFE99;
    }
    void crcCatalogueVectors()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, crc);
        QCOMPARE(crc16Modbus(bytes), crc);
    }

    // frameCrc gives the low-order byte first, as it goes on the wire.
    void crc16IntoFrame_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("sealed");
        QTest::newRow("station 1, 4 registers")
            << QByteArray::fromHex("010300000004") << QByteArray::fromHex("0103000000044409");
        QTest::newRow("station 2, 4 registers")
            << QByteArray::fromHex("020300000004") << QByteArray::fromHex("020300000004443A");
        QTest::newRow("station 1, 1 register")
            << QByteArray::fromHex("010300000001") << QByteArray::fromHex("010300000001840A");
        QTest::newRow("start 2, count 2")
            << QByteArray::fromHex("010300020002") << QByteArray::fromHex("01030002000265CB");
        QTest::newRow("address request")
            << QByteArray::fromHex("FA2502000001") << QByteArray::fromHex("FA250200000199FE");
    }
    void crc16IntoFrame()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, sealed);
        Frame f{};
        std::copy(head.begin(), head.end(), f.begin());
        // The index names the last byte covered, inclusive: 5 takes bytes 0 to 5 and leaves out
        // the two CRC places.
        const CrcBytes crc = frameCrc(f, 5);
        QCOMPARE(crc.low, std::uint8_t(sealed[6]));
        QCOMPARE(crc.high, std::uint8_t(sealed[7]));
        sealFrame(f);
        QCOMPARE(toBytes(f), sealed);
    }

    // Bytes 6 and 7 never enter their own CRC, whatever they held before.
    void crcIgnoresItsOwnBytes()
    {
        Frame a{1, 3, 0, 0, 0, 4, 0x00, 0x00};
        Frame b{1, 3, 0, 0, 0, 4, 0xAB, 0xCD};
        sealFrame(a);
        sealFrame(b);
        QCOMPARE(a, b);
    }

    // An index of -1 covers no byte and gives the start value FF FF; one past the end is capped,
    // so 100 gives the same as 7, the last byte.
    void crcIndexBounds()
    {
        const Frame f{1, 2, 3, 4, 5, 6, 7, 8};
        const CrcBytes none = frameCrc(f, -1);
        QCOMPARE(none.low, 0xFF);
        QCOMPARE(none.high, 0xFF);
        const CrcBytes all = frameCrc(f, 7);
        const CrcBytes capped = frameCrc(f, 100);
        QCOMPARE(capped.low, all.low);
        QCOMPARE(capped.high, all.high);
    }

    void makeFrameLaysOutFieldsHighByteFirst()
    {
        // 50000 is 0xC350, so bytes 4 and 5 are C3 50. The frame comes back already sealed, here
        // with 9B 2C.
        QCOMPARE(toBytes(makeFrame(2, 6, 0x0A04, 50000)), QByteArray::fromHex("02060A04C3509B2C"));
    }

    void formatHex_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        // Only the first entry names std::pair, which fixes the element type for the braced ones
        // after it. The values sit where a digit changes kind or carries: 9 to 10, and 15 to 16.
        for (auto [v, t] : {std::pair{0, "00"},
                            {9, "09"},
                            {10, "0A"},
                            {15, "0F"},
                            {16, "10"},
                            {160, "A0"},
                            {255, "FF"}})
            QTest::newRow(t) << v << QString::fromLatin1(t);
    }
    void formatHex()
    {
        QFETCH(int, value);
        QFETCH(QString, text);
        // The qualifier is needed: inside the class the plain name finds this slot, not the
        // function under test.
        QCOMPARE(modbus::formatHex(std::uint8_t(value)), text);
    }

    // Sending puts a space after each byte and receiving puts one before it, so both take three
    // characters a byte: 8 bytes give 24, 5 give 15.
    void traces()
    {
        const Frame f{1, 3, 0, 0, 0, 4, 0x44, 0x09};
        QCOMPARE(sendTrace(f), QStringLiteral("01 03 00 00 00 04 44 09 "));
        QCOMPARE(sendTrace(f).size(), 24);
        QCOMPARE(receiveTrace(QByteArray::fromHex("0A0F")), QStringLiteral(" 0A 0F"));
        QCOMPARE(receiveTrace(QByteArray::fromHex("0103080000")).size(), 15);
        QCOMPARE(receiveTrace({}), QString());
    }

    void replyCrcCheck_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("minLength");
        QTest::addColumn<bool>("valid");
        // Thirteen bytes: three of header, eight of data (08) and two of CRC.
        const QByteArray good = QByteArray::fromHex("010308019A09C4177000649ADE");
        QByteArray flipped = good;
        flipped[12] = char(flipped[12] ^ 1);
        QByteArray dataHit = good;
        dataHit[4] = char(dataHit[4] ^ 0x80);
        QTest::newRow("good reply") << good << 13 << true;
        QTest::newRow("crc byte flipped") << flipped << 13 << false;
        QTest::newRow("data byte flipped") << dataHit << 13 << false;
        QTest::newRow("shorter than expected") << good.first(7) << 13 << false;
        // Fourteen bytes pass the minimum of 13, but the last two are now DE 01, which are not the
        // CRC of what precedes them.
        QTest::newRow("garbage after a good reply") << good + QByteArray("\x01", 1) << 13 << false;
        // FF FF is the CRC of no data at all, so two bytes alone would match if length were not
        // checked apart from minLength, which is 0 here.
        QTest::newRow("too short for a crc") << QByteArray::fromHex("FFFF") << 0 << false;
        QTest::newRow("exception reply, own length")
            << QByteArray::fromHex("018302C0F1") << 5 << true;
    }
    void replyCrcCheck()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, minLength);
        QFETCH(bool, valid);
        QCOMPARE(hasValidCrc(reply, minLength), valid);
    }
};

QTEST_APPLESS_MAIN(tst_frame)
#include "tst_frame.moc"
