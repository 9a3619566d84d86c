#include "device/address.h"
#include "device/decode_parameter.h"
#include "device/parameters.h"
#include "measure/decode_measurement.h"
#include "modbus/frame.h"
#include "module/measurement.h"

#include <QTest>

using namespace module;

// Catches the module's description and the window's frames, texts and values drifting apart.
// The module description against what the window already sends and shows: the same frames,
// the same texts, the same values.
class tst_module : public QObject
{
    Q_OBJECT

private slots:
    // registerOf() and quantityAt() take a register by its place in the table: a row out of
    // order would be read as another register (temperature and humidity, both in hundredths,
    // would swap names and nothing else). Scales and write addresses show in the texts and
    // frames below.
    void tableInAddressOrder()
    {
        for (int i = 0; i < kRegisterCount; ++i)
            QCOMPARE(kRegisters[i].address, quint16(i));
    }

    // A reply as the window decodes it (start 0, every register in its box) and as the
    // module description reads it: the same texts.
    void measurementAgreesWithTheWindow_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<double>>("values");
        QTest::newRow("worked example")
            << QByteArray::fromHex("010308019A09C4177000649ADE")
            << QStringList{"410", "25.00", "60.00", "100"} << QList<double>{410, 25, 60, 100};
        QTest::newRow("unsigned, small")
            << QByteArray::fromHex("010308 0000 FF9C 0005 FFFF 0000")
            << QStringList{"0", "654.36", "0.05", "65535"} << QList<double>{0, 654.36, 0.05, 65535};
    }
    void measurementAgreesWithTheWindow()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, texts);
        QFETCH(QList<double>, values);
        const measure::MeasurementDisplay shown = measure::decodeMeasurement(reply, 0);
        const Measurement m = measurementFrom(0, modbus::readReplyRegisters(reply));
        for (const Quantity q : kQuantities) {
            const int i = int(q);
            QCOMPARE(*shown.texts[i], texts[i]);
            QCOMPARE(m.textOf(q), texts[i]);
            QCOMPARE(*m.valueOf(q), values[i]);
        }
    }

    // Registers land by their address, whatever the request's start and count; a register
    // that was not read is absent.
    void measurementByRegisterAddress_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<QList<quint16>>("registers");
        QTest::addColumn<QStringList>("texts"); // empty: absent
        QTest::newRow("start 0, all") << 0 << QList<quint16>{450, 2350, 4500, 300}
                                      << QStringList{"450", "23.50", "45.00", "300"};
        QTest::newRow("start 1, three")
            << 1 << QList<quint16>{2350, 4500, 300} << QStringList{"", "23.50", "45.00", "300"};
        QTest::newRow("start 2, one")
            << 2 << QList<quint16>{4500} << QStringList{"", "", "45.00", ""};
        QTest::newRow("start 3, into the parameters")
            << 3 << QList<quint16>{300, 10000, 0} << QStringList{"", "", "", "300"};
        QTest::newRow("start 4: no quantity")
            << 4 << QList<quint16>{10000} << QStringList{"", "", "", ""};
    }
    void measurementByRegisterAddress()
    {
        QFETCH(int, start);
        QFETCH(QList<quint16>, registers);
        QFETCH(QStringList, texts);
        const Measurement m = measurementFrom(quint32(start), registers);
        for (const Quantity q : kQuantities)
            QCOMPARE(m.textOf(q), texts[int(q)]);
        QCOMPARE(m.isEmpty(), texts.join(QString()).isEmpty());
    }

    // The parameters: the window's frames and texts come from the description.
    void parametersAgreeWithTheWindow_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QByteArray>("readFrame");
        QTest::addColumn<QByteArray>("writeFrame"); // the factory value written to station 1
        QTest::addColumn<QString>("factoryText");
        QTest::newRow("coefficient") << 0 << QByteArray::fromHex("010300040001C5CB")
                                     << QByteArray::fromHex("01060A042710") << "1.0000";
        QTest::newRow("offset") << 1 << QByteArray::fromHex("01030005000194")
                                << QByteArray::fromHex("01060A050000") << "0";
        QTest::newRow("alarm") << 2 << QByteArray::fromHex("010300060001")
                               << QByteArray::fromHex("01060A0602BC") << "700";
    }
    void parametersAgreeWithTheWindow()
    {
        QFETCH(int, index);
        QFETCH(QByteArray, readFrame);
        QFETCH(QByteArray, writeFrame);
        QFETCH(QString, factoryText);
        const RegisterInfo &r = registerOf(Parameter(index));
        const QByteArray read = modbus::toBytes(device::buildParameterReadFrame(index, {"1", "3"}));
        QCOMPARE(read.first(readFrame.size()), readFrame);
        QCOMPARE(modbus::requestField(device::buildParameterReadFrame(index, {"1", "3"}), 2),
                 r.address);
        const device::ParameterWrite write
            = device::buildParameterWrite(index, factoryText, QStringLiteral("1"));
        QCOMPARE(modbus::toBytes(std::get<modbus::Frame>(write)).first(6), writeFrame);
        QCOMPARE(std::get<quint16>(device::parameterRegisterValue(index, factoryText)),
                 r.factoryValue);
        QCOMPARE(scaledText(r, r.factoryValue), factoryText);
        QCOMPARE(device::parameterText(index, r.factoryValue), factoryText);
    }

    void addressRequest()
    {
        QCOMPARE(modbus::toBytes(device::addressRequestFrame()),
                 QByteArray::fromHex("FA2502000001 99FE"));
        QVERIFY(modbus::hasValidCrc(modbus::toBytes(device::addressRequestFrame()), 8));
        QCOMPARE(device::addressRequestFrame()[1], kAddressFunction);
        QCOMPARE(device::decodeAddress(modbus::withCrc(QByteArray::fromHex("FA250105"))),
                 QStringLiteral("5"));
    }

    void coefficientRangeAgreesWithTheWrite()
    {
        QCOMPARE(
            std::get<quint16>(device::parameterRegisterValue(0, QString::number(kCoefficientMax))),
            quint16(kCoefficientMax * 10000));
        QCOMPARE(std::get<device::ParameterRefusal>(device::parameterRegisterValue(0, "5.0001")),
                 device::ParameterRefusal::AboveCoefficientMax);
        QCOMPARE(std::get<device::ParameterRefusal>(device::parameterRegisterValue(2, "65536")),
                 device::ParameterRefusal::OutOfRange);
        QCOMPARE(std::get<device::ParameterRefusal>(device::parameterRegisterValue(2, "x")),
                 device::ParameterRefusal::NotANumber);
        QCOMPARE(std::get<device::ParameterRefusal>(device::parameterRegisterValue(1, "-0.3")),
                 device::ParameterRefusal::RegisterOutOfRange);
    }
};

QTEST_APPLESS_MAIN(tst_module)
#include "tst_module.moc"
