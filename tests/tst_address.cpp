#include "device/address.h"

#include <QTest>

// The fixed address request and the address its answer carries.
class tst_address : public QObject
{
    Q_OBJECT

private slots:
    void requestIsFixed()
    {
        QCOMPARE(modbus::toBytes(addressRequestFrame()), QByteArray::fromHex("FA2502000001 99FE"));
    }

    void decode_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<std::optional<QString>>("text");
        QTest::newRow("5") << QByteArray::fromHex("FA2501050000") << std::optional<QString>("5");
        QTest::newRow("0 not refused")
            << QByteArray::fromHex("FA2501000000") << std::optional<QString>("0");
        QTest::newRow("250 not refused")
            << QByteArray::fromHex("FA2501FA0000") << std::optional<QString>("250");
        QTest::newRow("four bytes suffice")
            << QByteArray::fromHex("FA25010F") << std::optional<QString>("15");
        QTest::newRow("three bytes") << QByteArray::fromHex("FA2501") << std::optional<QString>();
        QTest::newRow("empty") << QByteArray() << std::optional<QString>();
    }
    void decode()
    {
        QFETCH(QByteArray, answer);
        QFETCH(std::optional<QString>, text);
        QCOMPARE(DecodeAddress(answer), text);
    }
};

QTEST_APPLESS_MAIN(tst_address)
#include "tst_address.moc"
