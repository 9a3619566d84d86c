/*
 * Drives sim::TelnetComPort with raw byte streams and checks what comes out: the data left once
 * Telnet commands are removed, the bytes to send back, the line rate, and whether the client set
 * that rate. One server object takes all the pieces of a row in order, so what it remembers
 * between reads is tested along with the parsing. Two smaller tests cover the purge flag that
 * feed() returns and the doubling of FF by sim::telnet::escape.
 */
#include "telnet_com_port.h"

#include <QTest>

// The simulated serial server's side of RFC 2217, fed byte streams as a client sends them.
// Streams are spelled out in hex: FF IAC, FB WILL, FC WONT, FD DO, FE DONT, FA SB, F0 SE,
// 2C COM-PORT-OPTION, 00 BINARY, 01 ECHO, 03 SUPPRESS-GO-AHEAD.
class tst_sim_telnet_com_port : public QObject
{
    Q_OBJECT

private slots:
    // What a client sends (one feed per item), and what the server takes as data, answers,
    // and sets the line to; the line starts at 9600.
    void feed_data()
    {
        QTest::addColumn<QStringList>("feeds");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("baud");
        QTest::addColumn<bool>("setByClient");

        // fromHex skips characters that are not hex digits, so the spaces in some streams only
        // separate commands for the reader.
        const auto hex = [](const char *text) { return QByteArray::fromHex(text); };
        QTest::newRow("plain data") << QStringList{"0103000000044409"} << hex("0103000000044409")
                                    << QByteArray() << 9600 << false;
        QTest::newRow("doubled IAC is one FF")
            << QStringList{"01FFFF02"} << hex("01FF02") << QByteArray() << 9600 << false;
        // The first read ends between the two FFs. The server has to hold the lone FF until the
        // next byte shows whether it is half of a pair or the start of a command.
        QTest::newRow("doubled IAC split across reads")
            << QStringList{"01FF", "FF02"} << hex("01FF02") << QByteArray() << 9600 << false;
        QTest::newRow("NOP among data is dropped")
            << QStringList{"01FFF102"} << hex("0102") << QByteArray() << 9600 << false;
        QTest::newRow("client will use COM-PORT-OPTION")
            << QStringList{"FFFB2C"} << QByteArray() << hex("FFFD2C") << 9600 << false;
        // Only a change of state is answered; two ends that confirmed every repeat could go on
        // answering each other without end.
        QTest::newRow("said twice, answered once")
            << QStringList{"FFFB2C", "FFFB2C"} << QByteArray() << hex("FFFD2C") << 9600 << false;
        QTest::newRow("client asks the server to do it")
            << QStringList{"FFFD2C"} << QByteArray() << hex("FFFB2C") << 9600 << false;
        QTest::newRow("binary and suppress-go-ahead both ways")
            << QStringList{"FFFB00FFFD00FFFB03FFFD03"} << QByteArray()
            << hex("FFFD00FFFB00FFFD03FFFB03") << 9600 << false;
        // A refusal mirrors the request: DO is refused with WONT here, WILL with DONT in the next
        // row.
        QTest::newRow("echo refused")
            << QStringList{"FFFD01"} << QByteArray() << hex("FFFC01") << 9600 << false;
        QTest::newRow("unknown option refused")
            << QStringList{"FFFB63"} << QByteArray() << hex("FFFE63") << 9600 << false;
        // The answers of both feeds are collected: DO when the option goes on, DONT when it goes
        // off again.
        QTest::newRow("won't after will") << QStringList{"FFFB2C", "FFFC2C"} << QByteArray()
                                          << hex("FFFD2C FFFE2C") << 9600 << false;
        QTest::newRow("don't for what was never on: no answer")
            << QStringList{"FFFE03"} << QByteArray() << QByteArray() << 9600 << false;
        // The rate is four bytes, high byte first: 00004B00 is 19200. The reply repeats the
        // command number plus 100, so 01 comes back as 65 hex, which is 101.
        QTest::newRow("set 19200") << QStringList{"FFFA2C0100004B00FFF0"} << QByteArray()
                                   << hex("FFFA2C6500004B00FFF0") << 19200 << true;
        // The read stops after three of the four rate bytes, so a half-received subnegotiation
        // must survive until the next feed. 00003840 is 14400.
        QTest::newRow("set 14400, split inside the value")
            << QStringList{"FFFA2C01000038", "40FFF0"} << QByteArray()
            << hex("FFFA2C6500003840FFF0") << 14400 << true;
        // 00003039 is 12345. The reply carries 00002580, which is 9600, and a refused request does
        // not count as the client having set the rate.
        QTest::newRow("a rate the line cannot take: refused with the rate it keeps")
            << QStringList{"FFFA2C0100003039FFF0"} << QByteArray() << hex("FFFA2C6500002580FFF0")
            << 9600 << false;
        // A rate of zero is a question, not a setting, so the rate and setByClient stay as they
        // were.
        QTest::newRow("rate asked for") << QStringList{"FFFA2C0100000000FFF0"} << QByteArray()
                                        << hex("FFFA2C6500002580FFF0") << 9600 << false;
        QTest::newRow("8N1") << QStringList{"FFFA2C0208FFF0 FFFA2C0301FFF0 FFFA2C0401FFF0"}
                             << QByteArray() << hex("FFFA2C6608FFF0 FFFA2C6701FFF0 FFFA2C6801FFF0")
                             << 9600 << false;
        QTest::newRow("data size 9 refused: 8 kept")
            << QStringList{"FFFA2C0209FFF0"} << QByteArray() << hex("FFFA2C6608FFF0") << 9600
            << false;
        // Command 05 carries settings and questions alike: 01 is confirmed as it stands, while 07
        // asks for the DTR state and gets 08, DTR on.
        QTest::newRow("no flow control, DTR asked")
            << QStringList{"FFFA2C0501FFF0 FFFA2C0507FFF0"} << QByteArray()
            << hex("FFFA2C6901FFF0 FFFA2C6908FFF0") << 9600 << false;
        // FFFFFFF0 reads as a doubled FF, the mask, and then FFF0, the end. With a single FF in
        // the reply, the client would take the mask and the end marker apart in the wrong place.
        QTest::newRow("mask FF: doubled both ways")
            << QStringList{"FFFA2C0BFFFFFFF0"} << QByteArray() << hex("FFFA2C6FFFFFFFF0") << 9600
            << false;
        QTest::newRow("purge") << QStringList{"FFFA2C0C01FFF0"} << QByteArray()
                               << hex("FFFA2C7001FFF0") << 9600 << false;
        // With no text after command 00 the client is asking; with text, as in the next row, it is
        // telling its own name.
        QTest::newRow("signature asked for")
            << QStringList{"FFFA2C00FFF0"} << QByteArray()
            << hex("FFFA2C64") + "co2sim" + hex("FFF0") << 9600 << false;
        QTest::newRow("client's own signature: no answer")
            << QStringList{"FFFA2C00414243FFF0"} << QByteArray() << QByteArray() << 9600 << false;
        QTest::newRow("flow control suspend: no answer")
            << QStringList{"FFFA2C08FFF0"} << QByteArray() << QByteArray() << 9600 << false;
        QTest::newRow("another option's subnegotiation is ignored")
            << QStringList{"FFFA1801FFF0"} << QByteArray() << QByteArray() << 9600 << false;
        QTest::newRow("data around a subnegotiation")
            << QStringList{"01 FFFA2C0100004B00FFF0 02"} << hex("0102")
            << hex("FFFA2C6500004B00FFF0") << 19200 << true;
    }
    void feed()
    {
        QFETCH(QStringList, feeds);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, answer);
        QFETCH(int, baud);
        QFETCH(bool, setByClient);
        sim::TelnetComPort server(9600);
        QByteArray gotData;
        QByteArray gotAnswer;
        // The server is not renewed between pieces, and the answers are joined in the order they
        // came, so a row's answer covers the whole exchange.
        for (const QString &f : feeds) {
            const sim::TelnetComPort::Fed fed = server.feed(QByteArray::fromHex(f.toLatin1()));
            gotData += fed.data;
            gotAnswer += fed.answer;
        }
        QCOMPARE(gotData.toHex(' '), data.toHex(' '));
        QCOMPARE(gotAnswer.toHex(' '), answer.toHex(' '));
        QCOMPARE(int(server.baud()), baud);
        QCOMPARE(server.rateSetByClient(), setByClient);
    }

    void purgeOfTheReceiveBuffer_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<bool>("received");
        QTest::newRow("receive buffer") << 1 << true;
        QTest::newRow("transmit buffer") << 2 << false;
        QTest::newRow("both") << 3 << true;
    }
    void purgeOfTheReceiveBuffer()
    {
        QFETCH(int, which);
        QFETCH(bool, received);
        sim::TelnetComPort server;
        // The value goes in as one raw byte. It is 1 to 3 here, so it needs no doubling as an FF
        // would.
        const QByteArray purge
            = QByteArray::fromHex("FFFA2C0C") + char(which) + QByteArray::fromHex("FFF0");
        QCOMPARE(server.feed(purge).purgeReceived, received);
    }

    void escape_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("escaped");
        QTest::newRow("no FF") << QByteArray::fromHex("0103") << QByteArray::fromHex("0103");
        QTest::newRow("FF FF") << QByteArray::fromHex("01FFFF02")
                               << QByteArray::fromHex("01FFFFFFFF02");
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }
    void escape()
    {
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, escaped);
        QCOMPARE(sim::telnet::escape(data), escaped);
    }
};

QTEST_APPLESS_MAIN(tst_sim_telnet_com_port)
#include "tst_sim_telnet_com_port.moc"
