/*
 * Feeds request frames straight into the simulator's request handling, without a process or a
 * line, and compares the answers with the register and parameter tables of the module description.
 * Requests come from the description or the frame builder, and replies are decoded by the tool's
 * own functions, so a difference between the two sides shows up as a failed comparison. Each test
 * makes its own register map, which starts at the factory values.
 */
#include "device/parameters.h"
#include "modbus/frame.h"
#include "module/measurement.h"
#include "register_map.h"
#include "request_handling.h"

#include <QTest>

using namespace module;

// co2sim's register map is laid out from the module description, while its request
// handling is its own code. Here the two meet: what the tool's description says a register
// holds is what co2sim answers for it, and a write built from the description lands where
// co2sim reads the parameter back.
class tst_sim_module_agreement : public QObject
{
    Q_OBJECT

private slots:
    void factoryModule()
    {
        sim::RegisterMap registers;
        // With equal counts, the loop below covers the whole map and not just the registers the
        // description knows.
        QCOMPARE(int(sim::RegisterMap::kCount), kRegisterCount);
        for (const RegisterInfo &r : kRegisters)
            QCOMPARE(registers.at(r.address), r.factoryValue);
        // The number is written out so that one factory value is checked independently of the
        // table.
        QCOMPARE(registers.value(Parameter::Alarm), quint16(700));
    }

    void readOfEveryRegister()
    {
        sim::RegisterMap registers;
        // Raw register values: temperature and humidity are in hundredths, so 2500 must read as
        // 25.00.
        registers.setMeasurements({410, 2500, 6000, 100});
        const auto reply = sim::answerRequest(
            modbus::toBytes(modbus::makeFrame(1, kReadHoldingRegisters, 0, kRegisterCount)),
            registers, 1);
        QVERIFY(reply);
        const QList<quint16> values = modbus::readReplyRegisters(*reply);
        QCOMPARE(values.size(), kRegisterCount);
        const Measurement m = measurementFrom(0, values);
        QCOMPARE(m.textOf(Quantity::Co2), QStringLiteral("410"));
        QCOMPARE(m.textOf(Quantity::Temperature), QStringLiteral("25.00"));
        QCOMPARE(m.textOf(Quantity::Humidity), QStringLiteral("60.00"));
        QCOMPARE(m.textOf(Quantity::Illuminance), QStringLiteral("100"));
        for (const Parameter p : kParameters)
            QCOMPARE(values[registerOf(p).address], registerOf(p).factoryValue);
    }

    void writeThenReadBack_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("value");
        QTest::addColumn<quint16>("raw");
        QTest::newRow("coefficient") << 0 << "1.2345" << quint16(12345);
        // Negative offsets are stored as 16-bit two's complement: 65536 - 5 = 65531.
        QTest::newRow("offset -5") << 1 << "-5" << quint16(65531);
        QTest::newRow("alarm") << 2 << "850" << quint16(850);
    }
    void writeThenReadBack()
    {
        QFETCH(int, index);
        QFETCH(QString, value);
        QFETCH(quint16, raw);
        sim::RegisterMap registers;
        // std::get throws if the builder returned something other than a frame, so a refused value
        // cannot pass unnoticed.
        const auto write = std::get<modbus::Frame>(device::buildParameterWrite(index, value, "3"));
        const QByteArray request = modbus::toBytes(write);
        QCOMPARE(sim::answerRequest(request, registers, 3), request); // the echo
        const quint16 address = registerOf(Parameter(index)).address;
        QCOMPARE(registers.at(address), raw);
        const auto reply = sim::answerRequest(
            modbus::toBytes(device::buildParameterReadFrame(index, {"3", "3"})), registers, 3);
        QCOMPARE(modbus::readReplyRegisters(*reply), QList<quint16>{raw});
    }
};

QTEST_APPLESS_MAIN(tst_sim_module_agreement)
#include "tst_sim_module_agreement.moc"
