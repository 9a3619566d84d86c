#include "modbus/mbap.h"

#include <QTest>

using namespace modbus;

// Modbus TCP's framing: the request a gateway gets, and how the bytes it sends back are cut
// into replies, half-arrived ones and streams that lost their framing.
class tst_mbap : public QObject
{
    Q_OBJECT

private slots:
    void requests_data()
    {
        QTest::addColumn<int>("transactionId");
        QTest::addColumn<int>("unitId");
        QTest::addColumn<QByteArray>("pdu");
        QTest::addColumn<QByteArray>("adu");
        QTest::newRow("read 4 registers of station 1")
            << 1 << 1 << QByteArray::fromHex("0300000004")
            << QByteArray::fromHex("0001 0000 0006 01 0300000004");
        QTest::newRow("id high byte first, wraps at 65535")
            << 0xFFFF << 247 << QByteArray::fromHex("060A04251C")
            << QByteArray::fromHex("FFFF 0000 0006 F7 060A04251C");
        QTest::newRow("the vendor's address request to unit 250")
            << 0x1234 << 250 << QByteArray::fromHex("2502000001")
            << QByteArray::fromHex("1234 0000 0006 FA 2502000001");
    }
    void requests()
    {
        QFETCH(int, transactionId);
        QFETCH(int, unitId);
        QFETCH(QByteArray, pdu);
        QFETCH(QByteArray, adu);
        QCOMPARE(mbapRequest(quint16(transactionId), quint8(unitId), pdu), adu);
    }

    void cuts_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QString>("kind"); // incomplete, adu, malformed
        QTest::addColumn<int>("consumed");
        QTest::addColumn<int>("transactionId");
        QTest::addColumn<int>("unitId");
        QTest::addColumn<QByteArray>("pdu");

        const QByteArray reply = QByteArray::fromHex("0007 0000 000B 01 0308019A09C4177000 64");
        QTest::newRow("a whole reply") << reply << "adu" << int(reply.size()) << 7 << 1
                                       << QByteArray::fromHex("0308019A09C417700064");
        QTest::newRow("a reply and the start of the next")
            << reply + QByteArray::fromHex("0008 00") << "adu" << int(reply.size()) << 7 << 1
            << QByteArray::fromHex("0308019A09C417700064");
        QTest::newRow("a reply short of its last byte")
            << reply.chopped(1) << "incomplete" << 0 << 0 << 0 << QByteArray();
        QTest::newRow("nothing yet") << QByteArray() << "incomplete" << 0 << 0 << 0 << QByteArray();
        QTest::newRow("five header bytes")
            << QByteArray::fromHex("0007 0000 00") << "incomplete" << 0 << 0 << 0 << QByteArray();
        QTest::newRow("gateway exception 11")
            << QByteArray::fromHex("0009 0000 0003 05 830B") << "adu" << 9 << 9 << 5
            << QByteArray::fromHex("830B");
        QTest::newRow("the shortest: a function code alone")
            << QByteArray::fromHex("0001 0000 0002 01 03") << "adu" << 8 << 1 << 1
            << QByteArray::fromHex("03");
        QTest::newRow("another protocol id, said at once")
            << QByteArray::fromHex("0001 0001 00") << "malformed" << 5 << 0 << 0 << QByteArray();
        QTest::newRow("length 1: a unit id and no function")
            << QByteArray::fromHex("0001 0000 0001 01") << "malformed" << 7 << 0 << 0
            << QByteArray();
        QTest::newRow("length 0") << QByteArray::fromHex("0001 0000 0000") << "malformed" << 6 << 0
                                  << 0 << QByteArray();
        QTest::newRow("longer than any PDU") << QByteArray::fromHex("0001 0000 00FF 01 03")
                                             << "malformed" << 8 << 0 << 0 << QByteArray();
        QByteArray longest = QByteArray::fromHex("0002 0000 00FE 01");
        longest.append(QByteArray(253, '\x03'));
        QTest::newRow("the longest PDU, 253 bytes")
            << longest << "adu" << int(longest.size()) << 2 << 1 << QByteArray(253, '\x03');
        QTest::newRow("an RTU reply where MBAP was expected")
            << QByteArray::fromHex("0103080191094C17700064C0F5") << "malformed" << 13 << 0 << 0
            << QByteArray();
    }
    void cuts()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QString, kind);
        QFETCH(int, consumed);
        QFETCH(int, transactionId);
        QFETCH(int, unitId);
        QFETCH(QByteArray, pdu);
        const MbapCut cut = cutMbap(stream);
        const QString kinds[]
            = {QStringLiteral("incomplete"), QStringLiteral("adu"), QStringLiteral("malformed")};
        QCOMPARE(kinds[int(cut.kind)], kind);
        QCOMPARE(cut.consumed, consumed);
        QCOMPARE(cut.fault.isEmpty(), kind != QLatin1String("malformed"));
        if (cut.kind != MbapCut::Kind::Adu)
            return;
        QCOMPARE(cut.adu.transactionId, transactionId);
        QCOMPARE(cut.adu.unitId, unitId);
        QCOMPARE(cut.adu.pdu, pdu);
    }

    // What is sent is cut back into what it was made from, whatever the id and PDU.
    void roundTrip()
    {
        for (const int id : {0, 1, 255, 256, 65535}) {
            const QByteArray pdu = QByteArray::fromHex("0300000004").repeated(id % 7 + 1);
            const MbapCut cut = cutMbap(mbapRequest(quint16(id), quint8(id), pdu));
            QCOMPARE(cut.kind, MbapCut::Kind::Adu);
            QCOMPARE(cut.adu.transactionId, id);
            QCOMPARE(cut.adu.unitId, quint8(id));
            QCOMPARE(cut.adu.pdu, pdu);
        }
    }
};

QTEST_APPLESS_MAIN(tst_mbap)
#include "tst_mbap.moc"
