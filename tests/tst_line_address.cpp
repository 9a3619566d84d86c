#include "line/line_address.h"

#include <QTest>

using line::LineAddress;
using Kind = line::LineAddress::Kind;

Q_DECLARE_METATYPE(Kind)

// What a user may write for a port, and what the lines are made for.
class tst_line_address : public QObject
{
    Q_OBJECT

private slots:
    void accepted_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("canonical");

        QTest::newRow("device") << "/dev/ttyUSB0" << Kind::Serial << "" << 0 << "/dev/ttyUSB0";
        QTest::newRow("COMn link") << "/home/ann/.config/co2tool/COM4" << Kind::Serial << "" << 0
                                   << "/home/ann/.config/co2tool/COM4";
        QTest::newRow("relative path") << "build/COM4" << Kind::Serial << "" << 0 << "build/COM4";
        QTest::newRow("by-path name with colons")
            << "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0" << Kind::Serial << "" << 0
            << "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0";
        QTest::newRow("a drive letter is no scheme")
            << "C:/ports/COM4" << Kind::Serial << "" << 0 << "C:/ports/COM4";
        QTest::newRow("a name that begins like a scheme")
            << "tcpadapter" << Kind::Serial << "" << 0 << "tcpadapter";
        QTest::newRow("tcp, port 502 by default")
            << "tcp://192.0.2.7" << Kind::ModbusTcp << "192.0.2.7" << 502 << "tcp://192.0.2.7:502";
        QTest::newRow("tcp with port")
            << "tcp://gw-3.plant.example:1502" << Kind::ModbusTcp << "gw-3.plant.example" << 1502
            << "tcp://gw-3.plant.example:1502";
        QTest::newRow("rtu+tcp") << "rtu+tcp://192.0.2.10:4001" << Kind::RtuOverTcp << "192.0.2.10"
                                 << 4001 << "rtu+tcp://192.0.2.10:4001";
        QTest::newRow("rfc2217 by name")
            << "rfc2217://moxa:4002" << Kind::Rfc2217 << "moxa" << 4002 << "rfc2217://moxa:4002";
        QTest::newRow("IPv6 loopback") << "rtu+tcp://[::1]:5020" << Kind::RtuOverTcp << "::1"
                                       << 5020 << "rtu+tcp://[::1]:5020";
        QTest::newRow("IPv6, tcp default port")
            << "tcp://[2001:db8::7]" << Kind::ModbusTcp << "2001:db8::7" << 502
            << "tcp://[2001:db8::7]:502";
        QTest::newRow("scheme in capitals") << "RFC2217://10.0.0.1:23" << Kind::Rfc2217
                                            << "10.0.0.1" << 23 << "rfc2217://10.0.0.1:23";
        QTest::newRow("highest port")
            << "rtu+tcp://h:65535" << Kind::RtuOverTcp << "h" << 65535 << "rtu+tcp://h:65535";
    }

    void accepted()
    {
        QFETCH(QString, text);
        QFETCH(Kind, kind);
        QString error;
        const auto address = line::parseLineAddress(text, &error);
        QVERIFY2(address, qPrintable(error));
        QCOMPARE(address->kind, kind);
        QTEST(address->host, "host");
        QTEST(int(address->port), "port");
        QTEST(address->text(), "canonical");
        QCOMPARE(line::isNetworkAddress(text), kind != Kind::Serial);
        // What text() gives reads back as the same address.
        const auto again = line::parseLineAddress(address->text());
        QVERIFY(again);
        QCOMPARE(again->text(), address->text());
    }

    void refused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("why");

        QTest::newRow("unknown scheme") << "udp://192.0.2.7:502"
                                        << "unknown form 'udp://'";
        QTest::newRow("scheme without its colon") << "rtu+tcp//127.0.0.1:35020"
                                                  << "no '://' after 'rtu+tcp'";
        QTest::newRow("scheme with one slash") << "tcp:/192.0.2.7"
                                               << "no '://' after 'tcp'";
        QTest::newRow("scheme without slashes") << "RFC2217:moxa:4002"
                                                << "no '://' after 'RFC2217'";
        QTest::newRow("scheme with a slash alone") << "rfc2217/moxa:4002"
                                                   << "no '://' after 'rfc2217'";
        QTest::newRow("unknown scheme with one slash") << "udp:/192.0.2.7:502"
                                                       << "no '://' after 'udp'";
        QTest::newRow("serial server without port") << "rtu+tcp://192.0.2.10"
                                                    << "no port";
        QTest::newRow("rfc2217 without port") << "rfc2217://moxa"
                                              << "no port";
        QTest::newRow("empty port") << "tcp://192.0.2.7:"
                                    << "'' is not a port number";
        QTest::newRow("port 0") << "rtu+tcp://h:0"
                                << "'0' is not a port number";
        QTest::newRow("port too high") << "rtu+tcp://h:65536"
                                       << "'65536' is not a port number";
        QTest::newRow("port with letters") << "tcp://h:50x"
                                           << "'50x' is not a port number";
        QTest::newRow("a path after the port") << "tcp://h:502/x"
                                               << "'502/x' is not a port";
        QTest::newRow("no host") << "tcp://:502"
                                 << "no host";
        QTest::newRow("nothing after the scheme") << "rfc2217://"
                                                  << "no host";
        QTest::newRow("IPv6 without brackets") << "tcp://2001:db8::7"
                                               << "in brackets";
        QTest::newRow("unclosed bracket") << "tcp://[::1:502"
                                          << "no ']'";
        QTest::newRow("IPv4 in brackets") << "tcp://[192.0.2.7]:502"
                                          << "not an IPv6 address";
        QTest::newRow("bad IPv4") << "tcp://192.0.2.300"
                                  << "not a host name or address";
        QTest::newRow("underscore in name") << "tcp://gw_3:502"
                                            << "not a host name or address";
        QTest::newRow("blank in name") << "tcp://gw 3:502"
                                       << "not a host name or address";
        QTest::newRow("user part") << "tcp://ann@gw:502"
                                   << "not a host name or address";
    }

    void refused()
    {
        QFETCH(QString, text);
        QFETCH(QString, why);
        QString error;
        QVERIFY(!line::parseLineAddress(text, &error));
        QVERIFY2(error.contains(why), qPrintable(error));
        QVERIFY2(error.contains(text), qPrintable(error));
        // Meant as an address, so no caller takes it for a device path.
        QVERIFY(line::isNetworkAddress(text));
        // Whatever was wrong, the message shows the forms that would do.
        for (const char *form : {"tcp://HOST[:PORT]", "rtu+tcp://HOST:PORT", "rfc2217://HOST:PORT"})
            QVERIFY2(error.contains(QLatin1String(form)), qPrintable(error));
    }

    void nothingIsNoPort()
    {
        QString error;
        QVERIFY(!line::parseLineAddress(QStringLiteral("  "), &error));
        QVERIFY(!error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_line_address)
#include "tst_line_address.moc"
