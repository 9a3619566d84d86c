/*
 * Checks byte for byte the three conversions a Modbus TCP gateway makes: cutting a request from a
 * TCP stream, turning it into an RTU frame, and turning an RTU reply or a failure into MBAP. Each
 * slot with a matching _data function runs once per row of that table, while gatewayException() is
 * a single case. The functions under test take byte arrays and hand back results, so no socket,
 * serial line or event loop is involved and no state passes between rows.
 */
#include "mbap_frames.h"

#include <QTest>

// How the simulated gateway cuts MBAP requests from its stream, puts them on its RTU line
// and turns the module's reply back into MBAP. Frames are written out byte for byte from
// the Modbus TCP framing, not built with the code under test.
class tst_sim_mbap_frames : public QObject
{
    Q_OBJECT

private slots:
    void cut_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("transaction");
        QTest::addColumn<int>("unit");
        QTest::addColumn<QByteArray>("pdu");

        // The kinds travel through the table as int, and cut() converts its result the same way
        // before comparing.
        const auto need = int(sim::MbapCut::Kind::NeedMore);
        const auto request = int(sim::MbapCut::Kind::Request);
        const auto broken = int(sim::MbapCut::Kind::Broken);
        // fromHex skips the spaces, which only separate transaction, protocol, length, unit and
        // PDU. The length field counts the unit and the PDU, here 1 + 5 = 6, and the six bytes
        // before the unit make 12 in all.
        const QByteArray read = QByteArray::fromHex("1234 0000 0006 01 0300000004");
        QTest::newRow("a read of 4 registers")
            << read << request << 12 << 0x1234 << 1 << QByteArray::fromHex("0300000004");
        // The size must stay 12 although 15 bytes are there: the three bytes of the next request
        // do not belong to this one.
        QTest::newRow("and the head of the next one")
            << read + QByteArray::fromHex("1235 00") << request << 12 << 0x1234 << 1
            << QByteArray::fromHex("0300000004");
        QTest::newRow("the address request, unit 250")
            << QByteArray::fromHex("0001 0000 0006 FA 2502000001") << request << 12 << 1 << 250
            << QByteArray::fromHex("2502000001");
        // 0xFFFF is the highest transaction id; kept in a signed 16-bit value it would compare as
        // -1 instead of 65535.
        QTest::newRow("a broadcast")
            << QByteArray::fromHex("FFFF 0000 0006 00 060A040064") << request << 12 << 0xFFFF << 0
            << QByteArray::fromHex("060A040064");
        // The smallest length accepted here: 2 covers the unit and a function code without data,
        // so the frame is 6 + 2 = 8 bytes.
        QTest::newRow("function code alone") << QByteArray::fromHex("0002 0000 0002 01 2B")
                                             << request << 8 << 2 << 1 << QByteArray::fromHex("2B");
        QTest::newRow("header cut short") << read.first(5) << need << 0 << 0 << 0 << QByteArray();
        QTest::newRow("PDU cut short") << read.first(11) << need << 0 << 0 << 0 << QByteArray();
        QTest::newRow("nothing") << QByteArray() << need << 0 << 0 << 0 << QByteArray();
        QTest::newRow("protocol 1") << QByteArray::fromHex("1234 0001 0006 01 0300000004") << broken
                                    << 0 << 0 << 0 << QByteArray();
        QTest::newRow("length 1: no function")
            << QByteArray::fromHex("1234 0000 0001 01") << broken << 0 << 0 << 0 << QByteArray();
        // An RTU frame holds at most 256 bytes: station, 253 bytes of PDU and CRC. The length may
        // thus reach 1 + 253 = 254, and 255 is refused from the header alone, without waiting for
        // the rest.
        QTest::newRow("length 255: longer than any RTU frame")
            << QByteArray::fromHex("1234 0000 00FF 01") << broken << 0 << 0 << 0 << QByteArray();
        QTest::newRow("length 254: the longest")
            << QByteArray::fromHex("1234 0000 00FE 01") << need << 0 << 0 << 0 << QByteArray();
    }
    void cut()
    {
        QFETCH(QByteArray, stream);
        QFETCH(int, kind);
        QFETCH(int, size);
        QFETCH(int, transaction);
        QFETCH(int, unit);
        QFETCH(QByteArray, pdu);
        const sim::MbapCut cut = sim::cutMbapRequest(stream);
        QCOMPARE(int(cut.kind), kind);
        // For the other kinds the table holds only fillers in the remaining columns, so there is
        // nothing more to compare.
        if (cut.kind != sim::MbapCut::Kind::Request)
            return;
        QCOMPARE(cut.size, size);
        QCOMPARE(cut.request.header.transaction, transaction);
        QCOMPARE(cut.request.header.unit, unit);
        QCOMPARE(cut.request.pdu, pdu);
    }

    // The RTU request on the gateway's line: the unit id as station, the PDU, the CRC.
    void onTheLine_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<QByteArray>("pdu");
        QTest::addColumn<QByteArray>("rtu");
        QTest::newRow("read") << 1 << QByteArray::fromHex("0300000004")
                              << QByteArray::fromHex("0103000000044409");
        QTest::newRow("address request")
            << 250 << QByteArray::fromHex("2502000001") << QByteArray::fromHex("FA250200000199FE");
    }
    void onTheLine()
    {
        QFETCH(int, unit);
        QFETCH(QByteArray, pdu);
        QFETCH(QByteArray, rtu);
        // Transaction 7 must leave no trace in the result, as an RTU frame has no field for it.
        QCOMPARE(sim::rtuFromMbap({{7, 0, quint8(unit)}, pdu}), rtu);
    }

    // The module's reply in MBAP, with the request's transaction and unit; anything that is
    // not a whole good reply from the station asked is none.
    void backToMbap_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<QByteArray>("rtu");
        QTest::addColumn<QByteArray>("mbap");
        // The CRC is dropped and the length worked out anew: the unit plus 10 bytes of PDU give
        // 11, or 0x0B.
        QTest::newRow("read reply")
            << 1 << QByteArray::fromHex("010308019A09C4177000649ADE")
            << QByteArray::fromHex("ABCD 0000 000B 01 0308019A09C417700064");
        QTest::newRow("exception 2") << 1 << QByteArray::fromHex("018302C0F1")
                                     << QByteArray::fromHex("ABCD 0000 0003 01 8302");
        QTest::newRow("address answer") << 250 << QByteArray::fromHex("FA250109E0A1")
                                        << QByteArray::fromHex("ABCD 0000 0004 FA 250109");
        // The good reply with the first CRC byte inverted, 9A to 65.
        QTest::newRow("bad CRC") << 1 << QByteArray::fromHex("010308019A09C41770006465DE")
                                 << QByteArray();
        // The CRC is right for these bytes, so the station alone, 2 instead of 1, must cause the
        // refusal.
        QTest::newRow("another station") << 1 << QByteArray::fromHex("02830230F1") << QByteArray();
        QTest::newRow("cut short") << 1 << QByteArray::fromHex("010308019A09C4") << QByteArray();
        // A good reply follows the three stray bytes, but it is not searched for: the frame has to
        // start at the first byte.
        QTest::newRow("garbage first")
            << 1 << QByteArray::fromHex("FF00A5010308019A09C4177000649ADE") << QByteArray();
        QTest::newRow("nothing") << 1 << QByteArray() << QByteArray();
    }
    void backToMbap()
    {
        QFETCH(int, unit);
        QFETCH(QByteArray, rtu);
        QFETCH(QByteArray, mbap);
        // No reply becomes an empty array, which lets the refused rows state their expectation in
        // the same column as the good ones.
        const auto reply = sim::mbapFromRtu({0xABCD, 0, quint8(unit)}, rtu);
        QCOMPARE(reply.value_or(QByteArray()), mbap);
    }

    void gatewayException()
    {
        // An exception repeats the function code with its top bit set, 0x03 to 0x83, followed by
        // the code 0x0B; with the unit that makes the length 3.
        QCOMPARE(sim::mbapException({0x0102, 0, 9}, 0x03, sim::kTargetFailedToRespond),
                 QByteArray::fromHex("0102 0000 0003 09 830B"));
    }
};

QTEST_APPLESS_MAIN(tst_sim_mbap_frames)
#include "tst_sim_mbap_frames.moc"
