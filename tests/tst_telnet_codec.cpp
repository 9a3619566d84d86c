#include "line/telnet_codec.h"

#include <QTest>

using line::telnet::Rfc2217Codec;
using line::telnet::ServerEvent;
using Kind = line::telnet::ServerEvent::Kind;
using Events = std::vector<ServerEvent>;

Q_DECLARE_METATYPE(Events)

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

} // namespace

// The Telnet and COM-port control bytes of a session, as a client that has sent its wishes
// (start()) receives them from a server.
class tst_telnet_codec : public QObject
{
    Q_OBJECT

private slots:
    void theClientsWishes()
    {
        Rfc2217Codec codec;
        // WILL COM-PORT-OPTION, WILL BINARY, WILL SGA, DO BINARY, DO SGA
        QCOMPARE(codec.start(), hex("FFFB2C FFFB00 FFFB03 FFFD00 FFFD03"));
    }

    void settingTheLine_data()
    {
        QTest::addColumn<uint>("rate");
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray eightNOne = hex("FFFA2C0208FFF0 FFFA2C0301FFF0 FFFA2C0401FFF0");
        QTest::newRow("9600") << 9600u << hex("FFFA2C01 00002580 FFF0") + eightNOne;
        QTest::newRow("19200") << 19200u << hex("FFFA2C01 00004B00 FFF0") + eightNOne;
        // A 0xFF in a value is doubled like any other.
        QTest::newRow("a rate with an FF byte")
            << 0xFFu << hex("FFFA2C01 000000FFFF FFF0") + eightNOne;
    }

    void settingTheLine()
    {
        QFETCH(uint, rate);
        QTEST(Rfc2217Codec::setLine(rate), "bytes");
    }

    void escape_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("nothing to escape") << hex("0103000000070408") << hex("0103000000070408");
        QTest::newRow("one FF") << hex("01FF02") << hex("01FFFF02");
        QTest::newRow("FF FF at the end") << hex("01FFFF") << hex("01FFFFFFFF");
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }

    void escape()
    {
        QFETCH(QByteArray, data);
        QTEST(Rfc2217Codec::escape(data), "sent");
    }

    void receive_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<Events>("events");

        QTest::newRow("plain data")
            << QList{hex("010304")} << hex("010304") << QByteArray() << Events{};
        QTest::newRow("doubled FF is one data byte")
            << QList{hex("01FFFF02")} << hex("01FF02") << QByteArray() << Events{};
        QTest::newRow("FF FF split between chunks")
            << QList{hex("01FF"), hex("FF02")} << hex("01FF02") << QByteArray() << Events{};
        QTest::newRow("server takes COM-port control")
            << QList{hex("FFFD2C")} << QByteArray() << QByteArray()
            << Events{{Kind::ComPortAccepted}};
        QTest::newRow("server refuses COM-port control")
            << QList{hex("FFFE2C")} << QByteArray() << QByteArray()
            << Events{{Kind::ComPortRefused}};
        QTest::newRow("agreement to our own wishes needs no answer")
            << QList{hex("FFFB00 FFFD00 FFFB03 FFFD03")} << QByteArray() << QByteArray()
            << Events{};
        QTest::newRow("the server's ECHO is refused")
            << QList{hex("FFFB01")} << QByteArray() << hex("FFFE01") << Events{};
        QTest::newRow("an unknown DO gets WONT")
            << QList{hex("FFFD18")} << QByteArray() << hex("FFFC18") << Events{};
        QTest::newRow("DONT LINEMODE when never on: nothing")
            << QList{hex("FFFE22")} << QByteArray() << QByteArray() << Events{};
        QTest::newRow("the rate, the data size, parity, stop bits")
            << QList{hex("FFFA2C65 00004B00 FFF0 FFFA2C6608FFF0 FFFA2C6701FFF0 FFFA2C6801FFF0")}
            << QByteArray() << QByteArray()
            << Events{{Kind::BaudRate, 19200},
                      {Kind::DataSize, 8},
                      {Kind::Parity, 1},
                      {Kind::StopSize, 1}};
        QTest::newRow("a rate reply split in three")
            << QList{hex("01FFFA2C"), hex("650000"), hex("2580FF"), hex("F002")} << hex("0102")
            << QByteArray() << Events{{Kind::BaudRate, 9600}};
        QTest::newRow("an FF inside a rate, doubled")
            << QList{hex("FFFA2C65000000FFFFFFF0")} << QByteArray() << QByteArray()
            << Events{{Kind::BaudRate, 255}};
        QTest::newRow("line and modem state notices are passed over")
            << QList{hex("FFFA2C6A60FFF0 FFFA2C6BB0FFF0 03")} << hex("03") << QByteArray()
            << Events{};
        QTest::newRow("NOP, GA and a stray SE are no data")
            << QList{hex("01FFF102FFF903FFF004")} << hex("01020304") << QByteArray() << Events{};
        QTest::newRow("a short rate reply is no rate")
            << QList{hex("FFFA2C650000FFF0")} << QByteArray() << QByteArray() << Events{};
        QTest::newRow("a subnegotiation cut by a command")
            << QList{hex("FFFA2C6500FFFB01 05")} << hex("05") << hex("FFFE01") << Events{};
    }

    void receive()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, answer);
        QFETCH(Events, events);
        Rfc2217Codec codec;
        codec.start();
        QByteArray gotData, gotAnswer;
        Events gotEvents;
        for (const QByteArray &chunk : chunks) {
            const auto received = codec.receive(chunk);
            gotData += received.data;
            gotAnswer += received.answer;
            gotEvents.insert(gotEvents.end(), received.events.begin(), received.events.end());
        }
        QCOMPARE(gotData.toHex(' '), data.toHex(' '));
        QCOMPARE(gotAnswer.toHex(' '), answer.toHex(' '));
        QCOMPARE(gotEvents.size(), events.size());
        QVERIFY(gotEvents == events);
    }
};

QTEST_GUILESS_MAIN(tst_telnet_codec)
#include "tst_telnet_codec.moc"
