#include "exchange/serial_target.h"
#include "list_syntax.h"

#include "line/line_address.h"

#include "ports/com_mapping.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace cli;
using namespace exchange;

Q_DECLARE_METATYPE(cli::PortName)

namespace {

// A list, or "error" for a refusal.
template<typename T> QList<T> listOr(const ListOrError<T> &parsed, bool *refused)
{
    *refused = std::holds_alternative<QString>(parsed);
    return *refused ? QList<T>{} : std::get<QList<T>>(parsed);
}

} // namespace

// co2ctl's list syntax (stations, rates, ports) and what a port name stands for.
class tst_cli_lists : public QObject
{
    Q_OBJECT

private slots:
    void numbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("values"); // empty: refused
        QTest::newRow("one") << "3" << QList<int>{3};
        QTest::newRow("items in the order given") << "5,1,3" << QList<int>{5, 1, 3};
        QTest::newRow("range") << "1-4" << QList<int>{1, 2, 3, 4};
        QTest::newRow("mixed, each once") << "1-3,2,7,3-4" << QList<int>{1, 2, 3, 7, 4};
        QTest::newRow("blanks around items") << " 1 , 2 - 3 " << QList<int>{1, 2, 3};
        QTest::newRow("the whole range") << "1-247" << QList<int>{};
        QTest::newRow("a one-item range") << "9-9" << QList<int>{9};
        QTest::newRow("0 is no station") << "0" << QList<int>{};
        QTest::newRow("248") << "1,248" << QList<int>{};
        QTest::newRow("falling range") << "5-1" << QList<int>{};
        QTest::newRow("empty item") << "1,,2" << QList<int>{};
        QTest::newRow("trailing comma") << "1," << QList<int>{};
        QTest::newRow("empty") << "" << QList<int>{};
        QTest::newRow("negative") << "-3" << QList<int>{};
        QTest::newRow("two dashes") << "1-2-3" << QList<int>{};
        QTest::newRow("not a number") << "one" << QList<int>{};
        QTest::newRow("decimal") << "1.5" << QList<int>{};
        QTest::newRow("huge") << "99999999999" << QList<int>{};
    }
    void numbers()
    {
        QFETCH(QString, text);
        QFETCH(QList<int>, values);
        bool refused = false;
        const QList<int> got = listOr(parseNumberList(text, 1, 247), &refused);
        if (QTest::currentDataTag() == QLatin1String("the whole range")) {
            QCOMPARE(got.size(), 247);
            QCOMPARE(got.last(), 247);
            return;
        }
        QCOMPARE(refused, values.isEmpty());
        QCOMPARE(got, values);
        // Written back as a list, the numbers read as themselves.
        if (!refused)
            QCOMPARE(listOr(parseNumberList(numberListText(got), 1, 247), &refused), got);
    }

    void numbersWritten()
    {
        QCOMPARE(numberListText({1, 2, 3, 5, 7, 8, 9, 10, 4}), QStringLiteral("1-3,5,7-10,4"));
        QCOMPARE(numberListText({2, 3}), QStringLiteral("2,3"));
        QCOMPARE(numberListText({}), QString());
    }

    // Every refusal says what is wrong with which item.
    void numberRefusalsNameTheItem()
    {
        QCOMPARE(std::get<QString>(parseNumberList("1,300", 1, 247)),
                 QStringLiteral("\"300\" lies outside 1-247"));
        QCOMPARE(
            std::get<QString>(parseNumberList("7-2", 1, 247)),
            QStringLiteral("the range \"7-2\" runs backwards, from 7 down to 2: write it 2-7"));
    }

    void bauds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("bauds");
        QTest::newRow("one") << "9600" << QList<int>{9600};
        QTest::newRow("all four, in order")
            << "19200,4800,14400,9600" << QList<int>{19200, 4800, 14400, 9600};
        QTest::newRow("twice") << "9600,9600" << QList<int>{9600};
        QTest::newRow("not spoken") << "38400" << QList<int>{};
        QTest::newRow("range") << "4800-9600" << QList<int>{};
        QTest::newRow("empty item") << "9600," << QList<int>{};
    }
    void bauds()
    {
        QFETCH(QString, text);
        QFETCH(QList<int>, bauds);
        bool refused = false;
        QCOMPARE(listOr(parseBaudList(text), &refused), bauds);
        QCOMPARE(refused, bauds.isEmpty());
    }

    void ports_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<PortName>>("ports");
        const auto com = [](int n) { return PortName::com(n); };
        QTest::newRow("one") << "COM5" << QList<PortName>{com(5)};
        QTest::newRow("lower case, bare number") << "com3,7" << QList<PortName>{com(3), com(7)};
        QTest::newRow("range, both named") << "COM1-COM3" << QList{com(1), com(2), com(3)};
        QTest::newRow("range, short") << "COM15-16" << QList{com(15), com(16)};
        QTest::newRow("paths and ports")
            << "/dev/ttyUSB0,COM2,/dev/serial/by-id/usb-FTDI-if00"
            << QList{PortName::device("/dev/ttyUSB0"), com(2),
                     PortName::device("/dev/serial/by-id/usb-FTDI-if00")};
        QTest::newRow("each once") << "COM2,COM1-3" << QList{com(2), com(1), com(3)};
        QTest::newRow("the three network forms, named with their port")
            << "tcp://192.0.2.7,rtu+tcp://gw-1.example:4001,rfc2217://[::1]:4002,COM1"
            << QList{PortName::device("tcp://192.0.2.7:502"),
                     PortName::device("rtu+tcp://gw-1.example:4001"),
                     PortName::device("rfc2217://[::1]:4002"), com(1)};
        QTest::newRow("a network form without its port")
            << "rtu+tcp://192.0.2.7" << QList<PortName>{};
        QTest::newRow("another scheme") << "udp://192.0.2.7:502" << QList<PortName>{};
        QTest::newRow("a scheme without its colon")
            << "COM1,rtu+tcp//127.0.0.1:35020" << QList<PortName>{};
        QTest::newRow("a scheme with one slash") << "tcp:/192.0.2.7" << QList<PortName>{};
#ifndef Q_OS_WIN
        QTest::newRow("COM17") << "COM17" << QList<PortName>{};
#endif
        QTest::newRow("COM0") << "COM0-2" << QList<PortName>{};
        QTest::newRow("falling") << "COM4-COM2" << QList<PortName>{};
        QTest::newRow("neither") << "ttyUSB0" << QList<PortName>{};
        QTest::newRow("empty item") << "COM1,,COM2" << QList<PortName>{};
    }
    void ports()
    {
        QFETCH(QString, text);
        QFETCH(QList<PortName>, ports);
        bool refused = false;
        QCOMPARE(listOr(parsePortList(text), &refused), ports);
        QCOMPARE(refused, ports.isEmpty());
        // A wrong network form, in a list or alone, shows the three forms.
        if (refused && line::isNetworkAddress(text.section(u',', -1))) {
            const auto one = parsePortName(text.section(u',', -1));
            QVERIFY(std::get<QString>(one).contains(QLatin1String("rfc2217://HOST:PORT")));
            QVERIFY(std::get<QString>(parsePortList(text))
                        .contains(QLatin1String("rtu+tcp://HOST:PORT")));
        }
    }

    // -p: COMn through the window's mapping, a COMn link in the settings folder first; a
    // path as given. Messages name both.
    void portTargets()
    {
        QTemporaryDir dir;
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), dir.filePath(QStringLiteral("COM3"))));
        const ports::ComMapping mapping(dir.path());
        const auto target = [&](const QString &text) {
            return portTarget(std::get<PortName>(parsePortName(text)), mapping);
        };
#ifndef Q_OS_WIN
        QCOMPARE(target("COM5").device, QStringLiteral("/dev/ttyUSB0"));
        QCOMPARE(target("com13").device, QStringLiteral("/dev/ttyACM0"));
        QCOMPARE(target("COM3").device, dir.filePath(QStringLiteral("COM3")));
        QCOMPARE(placeText(target("COM5"), 9600, 3),
                 QStringLiteral("COM5 (/dev/ttyUSB0) at 9600, station 3"));
        QVERIFY(std::holds_alternative<QString>(parsePortName("COM17")));
#endif
        QCOMPARE(target("/dev/serial/by-id/x").device, QStringLiteral("/dev/serial/by-id/x"));
        QCOMPARE(placeText(target("/dev/ttyUSB1"), 19200), QStringLiteral("/dev/ttyUSB1 at 19200"));
    }
};

QTEST_GUILESS_MAIN(tst_cli_lists)
#include "tst_cli_lists.moc"
