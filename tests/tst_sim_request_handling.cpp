#include "modbus/frame.h"
#include "module_bus.h"
#include "request_handling.h"
#include "sim_options.h"

using modbus::withCrc;

#include <QTest>

// What co2sim answers to a request frame, byte for byte, alone and with other modules on
// its bus.
class tst_sim_request_handling : public QObject
{
    Q_OBJECT

    // A request from its first six bytes, sealed with its CRC.
    static QByteArray request(const char *hex) { return withCrc(QByteArray::fromHex(hex)); }
    static QByteArray reply(const char *hex) { return withCrc(QByteArray::fromHex(hex)); }

    static sim::RegisterMap fixedModule()
    {
        sim::RegisterMap registers;
        registers.setMeasurements({410, 2500, 6000, 100});
        return registers;
    }

private slots:
    void answers_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("station");
        QTest::addColumn<QByteArray>("answer"); // empty: no answer at all

        QTest::newRow("four measurements") << QByteArray::fromHex("0103000000044409") << 1
                                           << QByteArray::fromHex("010308019A09C4177000649ADE");
        QTest::newRow("function 4 reads the same registers")
            << request("010400000004") << 1 << reply("010408019A09C417700064");
        QTest::newRow("all seven registers")
            << request("010300000007") << 1 << reply("01030E019A09C4177000642710000002BC");
        QTest::newRow("the last register alone")
            << request("010300060001") << 1 << reply("01030202BC");
        QTest::newRow("another station number")
            << request("070300020002") << 7 << reply("07030417700064");
        QTest::newRow("register 7: exception 02")
            << request("010300070001") << 1 << reply("018302");
        QTest::newRow("registers 5-8: exception 02")
            << request("010300050004") << 1 << reply("018302");
        QTest::newRow("start beyond 255: exception 02")
            << request("010301000001") << 1 << reply("018302");
        QTest::newRow("function 4 out of range: exception 02")
            << request("010400070001") << 1 << reply("018402");
        QTest::newRow("count 0: exception 03") << request("010300000000") << 1 << reply("018303");
        QTest::newRow("function 16: exception 01")
            << request("011000000001") << 1 << reply("019001");
        QTest::newRow("function 1: exception 01")
            << request("010100000001") << 1 << reply("018101");
        QTest::newRow("write outside 0x0A04-0x0A06: exception 02")
            << request("01060A070001") << 1 << reply("018602");
        QTest::newRow("write to register 4 itself: exception 02")
            << request("010600040001") << 1 << reply("018602");
        QTest::newRow("another station: silence") << request("020300000004") << 1 << QByteArray();
        QTest::newRow("broadcast address 0: silence")
            << request("000300000004") << 1 << QByteArray();
        QTest::newRow("bad CRC: silence")
            << QByteArray::fromHex("0103000000044408") << 1 << QByteArray();
        QTest::newRow("CRC bytes swapped: silence")
            << QByteArray::fromHex("0103000000040944") << 1 << QByteArray();
        QTest::newRow("7 bytes: silence")
            << withCrc(QByteArray::fromHex("0103000004")) << 1 << QByteArray();
        QTest::newRow("9 bytes: silence")
            << withCrc(QByteArray::fromHex("01030000000400")) << 1 << QByteArray();
        QTest::newRow("nothing: silence") << QByteArray() << 1 << QByteArray();
        QTest::newRow("address request at station 1")
            << QByteArray::fromHex("FA250200000199FE") << 1 << reply("FA250101");
        QTest::newRow("address request at station 37")
            << QByteArray::fromHex("FA250200000199FE") << 37 << reply("FA250125");
        QTest::newRow("address request at station 250")
            << QByteArray::fromHex("FA250200000199FE") << 250 << reply("FA2501FA");
        QTest::newRow("address request with a bad CRC: silence")
            << QByteArray::fromHex("FA250200000199FF") << 1 << QByteArray();
        QTest::newRow("function 0x25 otherwise, station 250: exception 01")
            << request("FA2502000002") << 250 << reply("FAA501");
    }
    void answers()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, station);
        QFETCH(QByteArray, answer);
        sim::RegisterMap registers = fixedModule();
        const auto got = sim::answerRequest(request, registers, quint8(station));
        QCOMPARE(got.value_or(QByteArray()), answer);
        QCOMPARE(got.has_value(), !answer.isEmpty());
    }

    // A write sets its parameter, echoes the request, and a read gives the new value back.
    void writeEchoesAndReadsBack_data()
    {
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("readBackRegister");
        QTest::newRow("range scaling coefficient") << 0x0A04 << 9876 << 4;
        QTest::newRow("offset") << 0x0A05 << 65531 << 5;
        QTest::newRow("alarm value") << 0x0A06 << 1000 << 6;
        QTest::newRow("alarm value 0") << 0x0A06 << 0 << 6;
    }
    void writeEchoesAndReadsBack()
    {
        QFETCH(int, address);
        QFETCH(int, value);
        QFETCH(int, readBackRegister);
        sim::RegisterMap registers = fixedModule();
        const QByteArray write
            = modbus::toBytes(modbus::makeFrame(1, 6, quint16(address), quint16(value)));
        QCOMPARE(sim::answerRequest(write, registers, 1).value_or(QByteArray()), write);

        const QByteArray read
            = modbus::toBytes(modbus::makeFrame(1, 3, quint16(readBackRegister), 1));
        const QByteArray expected
            = withCrc(QByteArray::fromHex("010302") + QByteArray{1, char(value >> 8)}
                      + QByteArray{1, char(value & 0xFF)});
        QCOMPARE(sim::answerRequest(read, registers, 1).value_or(QByteArray()), expected);

        // The measurements and the other parameters are untouched.
        const QByteArray all = modbus::toBytes(modbus::makeFrame(1, 3, 0, 7));
        const QByteArray values
            = sim::answerRequest(all, registers, 1).value_or(QByteArray()).mid(3, 14);
        for (int r = 0; r < 7; ++r) {
            const int expectedValue = r == readBackRegister ? value : fixedModule().at(quint16(r));
            QCOMPARE(quint8(values[2 * r]) << 8 | quint8(values[2 * r + 1]), expectedValue);
        }
    }

    // Requests the module does not answer, and exceptions, change nothing.
    void refusedWritesChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::newRow("another station") << request("02060A040001");
        QTest::newRow("bad CRC") << QByteArray::fromHex("01060A0400010000");
        QTest::newRow("outside the parameters") << request("01060A030001");
    }
    void refusedWritesChangeNothing()
    {
        QFETCH(QByteArray, request);
        sim::RegisterMap registers = fixedModule();
        sim::answerRequest(request, registers, 1);
        for (quint16 r = 0; r < sim::RegisterMap::kCount; ++r)
            QCOMPARE(registers.at(r), fixedModule().at(r));
    }

    // Modules 1, 2 and 5 on one bus: each answers for itself and keeps its own parameters;
    // the address request is answered by all three at once.
    void bus()
    {
        sim::ModuleBus bus({5, 1, 2});
        QCOMPARE(bus.stations(), (QList<quint8>{1, 2, 5}));
        const QByteArray write2 = request("02060A050007");
        QCOMPARE(bus.answer(write2).value_or(QByteArray()), write2);
        QCOMPARE(bus.answer(request("020300050001")).value_or(QByteArray()), reply("0203020007"));
        QCOMPARE(bus.answer(request("050300050001")).value_or(QByteArray()), reply("0503020000"));
        QVERIFY(!bus.answer(request("030300000001")));

        const QByteArray collided = bus.answer(QByteArray::fromHex("FA2502000001"
                                                                   "99FE"))
                                        .value();
        QCOMPARE(collided, sim::collide({reply("FA250101"), reply("FA250102"), reply("FA250105")}));
        QCOMPARE(collided.first(4), QByteArray::fromHex("FA250100"));
        QVERIFY(!modbus::hasValidCrc(collided, 6));

        sim::ModuleBus alone({7});
        QCOMPARE(alone
                     .answer(QByteArray::fromHex("FA2502000001"
                                                 "99FE"))
                     .value_or(QByteArray()),
                 reply("FA250107"));
    }

    // Bits a module drives to 0 win; a longer answer goes on alone.
    void collisions_data()
    {
        QTest::addColumn<QList<QByteArray>>("answers");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("one") << QList{QByteArray::fromHex("0F0F")} << QByteArray::fromHex("0F0F");
        QTest::newRow("two") << QList{QByteArray::fromHex("0FF0"), QByteArray::fromHex("3C3C")}
                             << QByteArray::fromHex("0C30");
        QTest::newRow("a longer one")
            << QList{QByteArray::fromHex("F0"), QByteArray::fromHex("0FAA55")}
            << QByteArray::fromHex("00AA55");
    }
    void collisions()
    {
        QFETCH(QList<QByteArray>, answers);
        QFETCH(QByteArray, line);
        QCOMPARE(sim::collide(answers), line);
    }

    void stationLists_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<quint8>>("stations"); // empty: refused
        QTest::newRow("one") << "7" << QList<quint8>{7};
        QTest::newRow("list, sorted, once each") << "5,1,2,1" << QList<quint8>{1, 2, 5};
        QTest::newRow("range and item") << "1-3,9" << QList<quint8>{1, 2, 3, 9};
        QTest::newRow("up to 255") << "254-255" << QList<quint8>{254, 255};
        QTest::newRow("0") << "0" << QList<quint8>{};
        QTest::newRow("empty item") << "1,,2" << QList<quint8>{};
        QTest::newRow("falling range") << "3-1" << QList<quint8>{};
        QTest::newRow("not a number") << "x" << QList<quint8>{};
    }
    void stationLists()
    {
        QFETCH(QString, text);
        QFETCH(QList<quint8>, stations);
        QCOMPARE(sim::parseStationList(text).value_or(QList<quint8>{}), stations);
    }
};

QTEST_APPLESS_MAIN(tst_sim_request_handling)
#include "tst_sim_request_handling.moc"
