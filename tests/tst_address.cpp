#include "device/address.h"

#include <QTest>

// The fixed address request and the address its answer carries, taken only from a sound
// answer.
class tst_address : public QObject
{
    Q_OBJECT

private slots:
    void requestIsFixed()
    {
        QCOMPARE(modbus::toBytes(device::addressRequestFrame()),
                 QByteArray::fromHex("FA2502000001 99FE"));
    }

    void decode_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<std::optional<QString>>("text");
        const auto sound
            = [](const char *hex) { return modbus::withCrc(QByteArray::fromHex(hex)); };
        QTest::newRow("5") << sound("FA250105") << std::optional<QString>("5");
        QTest::newRow("0 not refused") << sound("FA250100") << std::optional<QString>("0");
        QTest::newRow("250 not refused") << sound("FA2501FA") << std::optional<QString>("250");
        QTest::newRow("bytes after a sound answer")
            << sound("FA250107") + QByteArray::fromHex("00FF") << std::optional<QString>("7");
        // Answers of several modules at once: bytes whose end is no CRC.
        QTest::newRow("collided") << QByteArray::fromHex("FA2501000000")
                                  << std::optional<QString>();
        QTest::newRow("an echo of the request")
            << QByteArray::fromHex("FA25020000 0199FE") << std::optional<QString>();
        QTest::newRow("four bytes") << QByteArray::fromHex("FA25010F") << std::optional<QString>();
        QTest::newRow("empty") << QByteArray() << std::optional<QString>();
    }
    void decode()
    {
        QFETCH(QByteArray, answer);
        QFETCH(std::optional<QString>, text);
        QCOMPARE(device::decodeAddress(answer), text);
    }
};

QTEST_APPLESS_MAIN(tst_address)
#include "tst_address.moc"
