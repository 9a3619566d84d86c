// The monitor's rules: its configuration file (each kind of mistake with its line and key),
// the topics and payloads, Home Assistant's discovery configs, the metrics text, the pause
// between attempts, and the latest message per topic.

#include "monitor/announced_topics.h"
#include "monitor/backoff.h"
#include "monitor/latest_messages.h"
#include "monitor/metrics_server.h"
#include "monitor/metrics_text.h"
#include "monitor/monitor_config.h"
#include "monitor/mqtt_messages.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTimeZone>

#include <algorithm>

using namespace monitor;

namespace {

// A sample that packs the reader's special cases into one text: comments that start with ; and
// with #, a comment after a value, a key with nothing after its equals sign, a station list that
// mixes a range with a single number, and a last section whose lines end in CRLF. The second bus
// leaves out interval and timeout on purpose, so that readsAGoodFile() can see their defaults
// beside the first bus's own settings.
const QByteArray kGood = "; a building\n"
                         "[mqtt]\n"
                         "broker = mqtts://broker.example:8884   ; TLS\n"
                         "username = co2\n"
                         "password_file = /etc/co2tool/mqtt.pass\n"
                         "ca_file = /etc/co2tool/ca.pem\n"
                         "topic_prefix = site/a\n"
                         "discovery_prefix =\n"
                         "\n"
                         "[metrics]\n"
                         "listen = [::1]:9999\n"
                         "# the first floor\n"
                         "[bus.floor-1]\n"
                         "port = COM5\n"
                         "baud = 19200\n"
                         "stations = 1-3, 7\n"
                         "interval = 5000\n"
                         "timeout = 200\n"
                         "retries = 2\n"
                         "[bus.gw_2]\r\n"
                         "port = /dev/ttyUSB1\r\n"
                         "stations = 4\r\n";

// Takes the raw readings in the order CO2, temperature, humidity, illuminance. Temperature and
// humidity are in hundredths: 2350 comes out as 23.50 degrees and 4505 as 45.05 percent in
// state(), while CO2 and illuminance are whole numbers.
module::Measurement measurement(quint16 co2, quint16 t, quint16 h, quint16 lux)
{
    return module::measurementFrom(0, {co2, t, h, lux});
}

// What /metrics serves when every kind of series is there: the metric names (a histogram's
// with their _bucket, _sum and _count) and the label names, beside those Prometheus adds to
// every series it scrapes (instance, job).
struct Served
{
    QSet<QString> metrics;
    QSet<QString> labels{QStringLiteral("instance"), QStringLiteral("job")};
};

// Fills in one bus and one station so that the optional series appear as well, renders them with
// metricsText(), and reads the names back out of the text. The examples are thus compared with
// what is really written, not with a second list kept by hand. A new series that depends on some
// figure needs that figure set here, or queries for it are reported as not served.
Served servedByMetrics()
{
    Figures f;
    f.version = QStringLiteral("1.0");
    f.mqttConnected = true;
    f.buses.append({QStringLiteral("lab"), true, {}});
    // One duration gives the bus's histogram something to count. The bus has to be in the list
    // before its times can be reached by index.
    f.buses[0].times.add(0.02);
    StationFigures s;
    s.bus = QStringLiteral("lab");
    s.station = 1;
    // The room label is written only for a station with a room, so without this line a legend or
    // query that uses room would fail the check.
    s.room = QStringLiteral("Room 2.01");
    s.up = true;
    s.last = measurement(450, 2350, 4500, 300);
    s.lastReadingMs = 1'700'000'000'000;
    f.stations = {s};
    Served served;
    // Reads lines such as "# TYPE name gauge" into a name and a type. The multiline option lets ^
    // and $ match at each line of the text; without it they would match only at the ends of the
    // whole text.
    static const QRegularExpression type(QStringLiteral("^# TYPE (\\S+) (\\S+)$"),
                                         QRegularExpression::MultilineOption);
    // A label name follows an opening brace or a comma and is followed by =" in turn. From
    // {bus="lab",station="1"} this takes bus and then station.
    static const QRegularExpression label(QStringLiteral("[{,]([a-z_]+)=\""));
    const QString text = QString::fromUtf8(metricsText(f));
    for (auto m = type.globalMatch(text); m.hasNext();) {
        const auto t = m.next();
        served.metrics << t.captured(1);
        // The TYPE line of a histogram gives only the family name, while the samples carry a
        // suffix. Queries ask for the suffixed names, so these are added to the set.
        if (t.captured(2) == QLatin1String("histogram")) {
            for (const char *end : {"_bucket", "_sum", "_count"})
                served.metrics << t.captured(1) + QLatin1String(end);
        }
    }
    for (auto m = label.globalMatch(text); m.hasNext();)
        served.labels << m.next().captured(1);
    return served;
}

// Every PromQL query of the dashboard: its panels' (rows' included) and its variables'.
void dashboardQueries(const QJsonArray &panels, QStringList &queries, QStringList &shown)
{
    for (const QJsonValue &p : panels) {
        const QJsonObject panel = p.toObject();
        for (const QJsonValue &t : panel[QStringLiteral("targets")].toArray()) {
            queries << t.toObject()[QStringLiteral("expr")].toString();
            shown << t.toObject()[QStringLiteral("legendFormat")].toString();
        }
        dashboardQueries(panel[QStringLiteral("panels")].toArray(), queries, shown);
    }
}

} // namespace

// Qt Test runs each private slot as a test, except those ending in _data: such a slot fills the
// table for the test of the same name, which then runs once per row and takes its columns with
// QFETCH. A column's name and type must be the same in both. Several slots share their name with a
// free function, which the slot hides inside the class; the calls to those functions are therefore
// qualified with monitor::.
class TestMonitorRules : public QObject
{
    Q_OBJECT

private slots:
    void readsAGoodFile()
    {
        const ConfigReading r = readConfig(kGood, QStringLiteral("host1"));
        QCOMPARE(r.errors, QList<ConfigError>{});
        const Config &c = r.config;
        // The broker is optional, and a failed QVERIFY leaves the test at once, so the next line
        // does not follow an empty value.
        QVERIFY(c.mqtt.broker);
        QCOMPARE(c.mqtt.broker->text(), QStringLiteral("mqtts://broker.example:8884"));
        // Only the start is compared, since the rest is drawn from the prefix and the path;
        // clientIds() checks its form.
        QVERIFY2(c.mqtt.clientId.startsWith(QLatin1String("co2tool-host1-")),
                 qPrintable(c.mqtt.clientId));
        QCOMPARE(c.mqtt.username, QStringLiteral("co2"));
        QCOMPARE(c.mqtt.passwordFile, QStringLiteral("/etc/co2tool/mqtt.pass"));
        QCOMPARE(c.mqtt.topicPrefix, QStringLiteral("site/a"));
        QCOMPARE(c.mqtt.discoveryPrefix, QString()); // empty: no discovery
        QVERIFY(c.metrics);
        QCOMPARE(c.metrics->text(), QStringLiteral("[::1]:9999"));
        QCOMPARE(c.buses.size(), 2);
        QCOMPARE(c.buses[0].name, QStringLiteral("floor-1"));
        QCOMPARE(c.buses[0].port, QStringLiteral("COM5"));
        QCOMPARE(c.buses[0].baud, 19200);
        // The range is spread out into single stations: "1-3, 7" becomes 1, 2, 3, 7.
        QCOMPARE(c.buses[0].stations, (QList<int>{1, 2, 3, 7}));
        QCOMPARE(c.buses[0].intervalMs, 5000);
        QCOMPARE(c.buses[0].timeoutMs, 200);
        QCOMPARE(c.buses[0].retries, 2);
        QCOMPARE(c.buses[1].name, QStringLiteral("gw_2"));
        // This section's lines end in CRLF. A carriage return left on the value would make the
        // port name differ here.
        QCOMPARE(c.buses[1].port, QStringLiteral("/dev/ttyUSB1"));
        // The section sets neither interval nor timeout, so these are the defaults of 10000 ms and
        // 300 ms.
        QCOMPARE(c.buses[1].intervalMs, 10000);
        QCOMPARE(c.buses[1].timeoutMs, 300);
    }

    // Tells a key that is left out from one that is there but empty. Left out, broker and listen
    // fall back to addresses on this machine; left empty, they switch MQTT or the metrics server
    // off, and the optional holds nothing. Neither is a mistake. The text also has no spaces
    // around its equals signs, which must read the same as with them.
    void defaults()
    {
        const ConfigReading r = readConfig("[bus.a]\nport=COM1\nstations=1\n", QStringLiteral("h"));
        QCOMPARE(r.errors, QList<ConfigError>{});
        QCOMPARE(r.config.mqtt.broker->text(), QStringLiteral("mqtt://127.0.0.1:1883"));
        QCOMPARE(r.config.mqtt.topicPrefix, QStringLiteral("co2tool"));
        QCOMPARE(r.config.mqtt.discoveryPrefix, QStringLiteral("homeassistant"));
        QCOMPARE(r.config.metrics->text(), QStringLiteral("127.0.0.1:%1").arg(kDefaultMetricsPort));
        const ConfigReading off
            = readConfig("[mqtt]\nbroker =\n[metrics]\nlisten=\n[bus.a]\nport=COM1\nstations=1\n",
                         QStringLiteral("h"));
        QCOMPARE(off.errors, QList<ConfigError>{});
        QVERIFY(!off.config.mqtt.broker);
        QVERIFY(!off.config.metrics);
    }

    // Two monitors on one machine never share a client id by default: it is drawn from the
    // topic prefix and the configuration's path, and stays the same from start to start.
    void clientIds_data()
    {
        QTest::addColumn<QByteArray>("mqttA");
        QTest::addColumn<QString>("pathA");
        QTest::addColumn<QByteArray>("mqttB");
        QTest::addColumn<QString>("pathB");
        QTest::addColumn<bool>("same");
        // The mqtt columns hold a whole [mqtt] section or nothing. This row is the promise of
        // stability: the same text and the same path must give the same id again.
        QTest::newRow("one file read again") << QByteArray() << "/etc/co2tool/a.ini"
                                             << QByteArray() << "/etc/co2tool/a.ini" << true;
        QTest::newRow("two files") << QByteArray() << "/etc/co2tool/a.ini" << QByteArray()
                                   << "/etc/co2tool/b.ini" << false;
        QTest::newRow("one file, its topics moved")
            << QByteArray() << "/etc/co2tool/a.ini"
            << QByteArray("[mqtt]\ntopic_prefix = site/b\n") << "/etc/co2tool/a.ini" << false;
        // An id set by hand is taken as it stands, so two files that set the same one do share it,
        // however different their paths.
        QTest::newRow("set by hand alike")
            << QByteArray("[mqtt]\nclient_id = gw\n") << "/etc/co2tool/a.ini"
            << QByteArray("[mqtt]\nclient_id = gw\n") << "/etc/co2tool/b.ini" << true;
    }

    void clientIds()
    {
        QFETCH(QByteArray, mqttA);
        QFETCH(QString, pathA);
        QFETCH(QByteArray, mqttB);
        QFETCH(QString, pathB);
        QFETCH(bool, same);
        const QByteArray bus = "[bus.a]\nport = COM1\nstations = 1\n";
        const ConfigReading a = readConfig(mqttA + bus, QStringLiteral("vm"), pathA);
        const ConfigReading b = readConfig(mqttB + bus, QStringLiteral("vm"), pathB);
        QCOMPARE(a.errors, QList<ConfigError>{});
        QCOMPARE(b.errors, QList<ConfigError>{});
        QCOMPARE(a.config.mqtt.clientId == b.config.mqtt.clientId, same);
        // A drawn id is the program's name, the host and eight hexadecimal digits, and its line is
        // 0 because no line of the file set it. An id from the file keeps the line it was read
        // from, here 2.
        if (mqttA.isEmpty()) {
            QVERIFY2(QRegularExpression(QStringLiteral("^co2tool-vm-[0-9a-f]{8}$"))
                         .match(a.config.mqtt.clientId)
                         .hasMatch(),
                     qPrintable(a.config.mqtt.clientId));
            QCOMPARE(a.config.clientIdLine, 0);
        } else {
            QCOMPARE(a.config.clientIdLine, 2);
        }
    }

    // Each row holds a faulty text, the line and key of its first mistake, and a part of the
    // message. Lines count from 1; 0 is for a mistake that is put down to no line. The key is
    // empty where the mistake is about a section or a whole line rather than a key.
    void mistakes_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("says");
        const QByteArray bus = "[bus.a]\nport = COM1\nstations = 1\n"; // lines 1-3
        QTest::newRow("unknown key") << bus + "speed = 9600\n"
                                     << 4 << "speed"
                                     << "not a key of [bus.a]";
        QTest::newRow("key twice") << bus + "port = COM2\n"
                                   << 4 << "port"
                                   << "given twice";
        QTest::newRow("unknown section") << bus + "[mqqt]\n"
                                         << 4 << ""
                                         << "[mqqt] is not a section";
        QTest::newRow("bad bus name") << QByteArray("[bus.a b]\nport=COM1\nstations=1\n") << 1 << ""
                                      << "letters, digits";
        QTest::newRow("section twice") << bus + bus << 4 << ""
                                       << "[bus.a] is given twice";
        QTest::newRow("no equals sign") << bus + "interval 1000\n"
                                        << 4 << ""
                                        << "neither [section] nor key = value";
        QTest::newRow("key before section") << "port = COM1\n" + bus << 1 << "port"
                                            << "before any [section]";
        QTest::newRow("baud") << bus + "baud = 1200\n"
                              << 4 << "baud"
                              << "4800, 9600, 14400 or 19200";
        QTest::newRow("stations range")
            << QByteArray("[bus.a]\nport = COM1\nstations = 1-300\n") << 3 << "stations"
            << "outside 1-247";
        QTest::newRow("stations falling")
            << QByteArray("[bus.a]\nport = COM1\nstations = 5-2\n") << 3 << "stations"
            << "runs backwards";
        QTest::newRow("interval") << bus + "interval = fast\n"
                                  << 4 << "interval"
                                  << "wants 100-86400000 ms, not \"fast\"";
        QTest::newRow("timeout") << bus + "timeout = 5\n"
                                 << 4 << "timeout"
                                 << "wants 10-60000 ms";
        QTest::newRow("retries") << bus + "retries = -1\n"
                                 << 4 << "retries"
                                 << "wants 0-10";
        QTest::newRow("port") << QByteArray("[bus.a]\nport = COM99\nstations = 1\n") << 2 << "port"
                              << "COM";
        QTest::newRow("port, an address mistyped")
            << QByteArray("[bus.a]\nport = rtu+tcp//127.0.0.1:35020\nstations = 1\n") << 2
            << "port"
            << "rtu+tcp://HOST:PORT";
        QTest::newRow("no port") << QByteArray("[bus.a]\nstations = 1\n") << 1 << "port"
                                 << "names no port";
        QTest::newRow("no stations") << QByteArray("[bus.a]\nport = COM1\n") << 1 << "stations"
                                     << "names no stations";
        QTest::newRow("no bus") << QByteArray("[mqtt]\n") << 0 << ""
                                << "nothing to poll";
        QTest::newRow("broker scheme") << "[mqtt]\nbroker = tcp://h:1883\n" + bus << 2 << "broker"
                                       << "mqtt://HOST[:PORT]";
        QTest::newRow("broker port") << "[mqtt]\nbroker = mqtt://h:70000\n" + bus << 2 << "broker"
                                     << "mqtt://HOST[:PORT]";
        QTest::newRow("topic wildcard")
            << "[mqtt]\ntopic_prefix = a/#\n" + bus << 2 << "topic_prefix"
            << "without +, #";
        // Empty is allowed for broker, listen and discovery_prefix, where it switches something
        // off, but not here: topics cannot be built without their first part.
        QTest::newRow("empty topic prefix")
            << "[mqtt]\ntopic_prefix =\n" + bus << 2 << "topic_prefix"
            << "without +, #";
        QTest::newRow("ca file without tls") << "[mqtt]\nca_file = /x.pem\n" + bus << 2 << "ca_file"
                                             << "mqtts://";
        QTest::newRow("password without user")
            << "[mqtt]\npassword_file = /p\n" + bus << 0 << "password_file"
            << "username";
        // The password is taken only from a file of its own, so a key that would hold it directly
        // is as unknown as a misspelt one.
        QTest::newRow("a password in the file")
            << "[mqtt]\npassword = secret\n" + bus << 2 << "password"
            << "not a key of [mqtt]";
        QTest::newRow("listen") << "[metrics]\nlisten = 9100\n" + bus << 2 << "listen"
                                << "ADDRESS:PORT";
        QTest::newRow("default entity id") << "[mqtt]\ndefault_entity_id = maybe\n" + bus << 2
                                           << "default_entity_id"
                                           << "wants yes or no";
        QTest::newRow("reconnect pause") << "[mqtt]\nreconnect_max = 100\n" + bus << 2
                                         << "reconnect_max"
                                         << "wants 1000-600000 ms";
        // Only a literal address will do for listen; the broker's address, in contrast, may be a
        // host name.
        QTest::newRow("listen host name")
            << "[metrics]\nlisten = example.org:9100\n" + bus << 2 << "listen"
            << "ADDRESS:PORT";
    }

    // Compares the first mistake alone, so a text may cause others after it. The message is
    // searched for a part only, which leaves its wording free to change around that part.
    void mistakes()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, line);
        QFETCH(QString, key);
        QFETCH(QString, says);
        const ConfigReading r = readConfig(text, QStringLiteral("h"));
        // first() on an empty list is undefined, so the list has to be checked before it is used.
        QVERIFY2(!r.errors.isEmpty(), "no mistake found");
        const ConfigError &e = r.errors.first();
        QCOMPARE(e.line, line);
        QCOMPARE(e.key, key);
        QVERIFY2(e.message.contains(says), qPrintable(e.message));
    }

    void everyMistakeIsSaid()
    {
        const ConfigReading r = readConfig(
            "[bus.a]\nport = COM1\nstations = 1\nbaud = 1\ntimeout = 1\nfoo = 2\n", {});
        QCOMPARE(r.errors.size(), 3);
        QCOMPARE(errorText(QStringLiteral("m.ini"), r.errors[1]),
                 QStringLiteral("m.ini:5: timeout: wants 10-60000 ms, not \"1\""));
    }

    // The comment after the value is cut off together with the space before it. The name is kept
    // as written, and the lines of labels and port are stored so that mistakes found after reading
    // can still point to them.
    void labelsKey()
    {
        const ConfigReading r = readConfig(
            "[bus.a]\nport = COM1\nstations = 1-3\nlabels = rooms.csv ; the floor's rooms\n", {});
        QCOMPARE(r.errors, QList<ConfigError>{});
        QCOMPARE(r.config.buses[0].labels, QStringLiteral("rooms.csv"));
        QCOMPARE(r.config.buses[0].labelsLine, 4);
        QCOMPARE(r.config.buses[0].portLine, 2);
    }

    // Two buses on one serial line are refused, naming both sections; buses behind one Modbus
    // TCP gateway are not (it queues its clients' requests).
    void sharedPorts_data()
    {
        QTest::addColumn<QByteArray>("buses");
        QTest::addColumn<QString>("said"); // empty: no mistake
        QTest::addColumn<int>("line");
        const auto two = [](const char *a, const char *b) {
            return QByteArray("[bus.first]\nport = ") + a
                   + "\nstations = 1\n[bus.second]\nport = " + b + "\nstations = 2\n";
        };
        QTest::newRow("one COM") << two("COM5", "COM5")
                                 << "[bus.second] and [bus.first] (line 1) are on one port, COM5"
                                 << 5;
        // Ports are compared by the device they lead to, not by their text. The message then gives
        // both names, since the reader would not see from the file that they are the same.
        QTest::newRow("a COM and its device")
            << two("COM5", "/dev/ttyUSB0")
            << "[bus.second] and [bus.first] (line 1) are on one port, COM5 (/dev/ttyUSB0 leads "
               "there too)"
            << 5;
        QTest::newRow("one serial server")
            << two("rtu+tcp://10.0.0.5:4001", "rtu+tcp://10.0.0.5:4001") << "are on one port" << 5;
        QTest::newRow("one RFC 2217 server")
            << two("rfc2217://[::1]:4002", "rfc2217://[::1]:4002") << "are on one port" << 5;
        // Both rows' addresses mean the same gateway, as 502 is the standard Modbus TCP port, and
        // the pair is still accepted.
        QTest::newRow("one gateway") << two("tcp://10.0.0.5", "tcp://10.0.0.5:502") << "" << 0;
        QTest::newRow("two devices") << two("COM5", "COM6") << "" << 0;
        QTest::newRow("two servers")
            << two("rtu+tcp://10.0.0.5:4001", "rtu+tcp://10.0.0.5:4002") << "" << 0;
    }

    void sharedPorts()
    {
        QFETCH(QByteArray, buses);
        QFETCH(QString, said);
        QFETCH(int, line);
        const ConfigReading r = readConfig(buses, {});
        // Reading alone does not find a shared port, because that takes knowledge of where each
        // name leads. It is a second step, which gets that knowledge as a function.
        QCOMPARE(r.errors, QList<ConfigError>{});
        // COM5 stands for /dev/ttyUSB0 here, COM6 for /dev/ttyUSB1.
        const TargetOf target = [](const QString &port) {
            if (port == QLatin1String("COM5"))
                return exchange::PortTarget{port, QStringLiteral("/dev/ttyUSB0"), {}};
            if (port == QLatin1String("COM6"))
                return exchange::PortTarget{port, QStringLiteral("/dev/ttyUSB1"), {}};
            return exchange::PortTarget{port, port, {}};
        };
        const QList<ConfigError> errors = monitor::sharedPorts(r.config, target);
        if (said.isEmpty()) {
            QCOMPARE(errors, QList<ConfigError>{});
            return;
        }
        // One pair gives one mistake, on the later section, and not one for each side.
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors[0].line, line);
        QCOMPARE(errors[0].key, QStringLiteral("port"));
        QVERIFY2(errors[0].message.contains(said), qPrintable(errors[0].message));
    }

    // --check's line for a bus: the rate only where this end sets it, retries counted right.
    void describeBuses_data()
    {
        QTest::addColumn<QByteArray>("bus");
        QTest::addColumn<QString>("line");
        // The row sets only port and stations, so the line also shows the defaults: 9600 baud,
        // 10000 ms, 300 ms and one retry. A range is written out here as 1,2,3, unlike the short
        // form of stationsText().
        QTest::newRow("serial") << QByteArray("port = COM5\nstations = 1-3\n")
                                << "bus a: COM5 at 9600, stations 1,2,3, a round every 10000 ms, "
                                   "time-out 300 ms, 1 retry";
        QTest::newRow("gateway") << QByteArray("port = tcp://10.0.0.5\nstations = 4\nretries = 2\n")
                                 << "bus a: tcp://10.0.0.5, stations 4, a round every 10000 ms, "
                                    "time-out 300 ms, 2 retries";
        QTest::newRow("raw server")
            << QByteArray("port = rtu+tcp://10.0.0.5:4001\nstations = 4\nretries = 0\n")
            << "bus a: rtu+tcp://10.0.0.5:4001, stations 4, a round every 10000 ms, time-out 300 "
               "ms, 0 retries";
        // The expected text stops after the stations, which is enough for the rate; this is why
        // describeBuses() compares the start of the line and not the whole.
        QTest::newRow("rfc2217") << QByteArray(
            "port = rfc2217://10.0.0.5:4002\nstations = 4\nbaud = "
            "19200\n") << "bus a: rfc2217://10.0.0.5:4002 at 19200, stations 4";
    }

    void describeBuses()
    {
        QFETCH(QByteArray, bus);
        QFETCH(QString, line);
        const ConfigReading r = readConfig("[bus.a]\n" + bus, {});
        QCOMPARE(r.errors, QList<ConfigError>{});
        const QStringList lines = describeConfig(r.config, [](const QString &port) {
            return exchange::PortTarget{port, port, {}};
        });
        // The bus comes last in the description, after the lines about the rest of the
        // configuration, and there is just one bus here.
        QVERIFY2(lines.last().startsWith(line), qPrintable(lines.last()));
    }

    // Neighbouring numbers are joined into a range, from two in a row on: 9 and 10 become 9-10,
    // while 7 stays alone.
    void stationsInShort()
    {
        QCOMPARE(stationsText({1, 2, 3, 7, 9, 10}), QStringLiteral("1-3,7,9-10"));
        QCOMPARE(stationsText({5}), QStringLiteral("5"));
    }

    // A missing port is filled in by scheme, 1883 for mqtt and 8883 for mqtts. A lone slash at the
    // end is dropped, but a path behind it is refused, as are port 0 and an address without a
    // scheme.
    void addresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("broker"); // empty: refused
        QTest::newRow("plain") << "mqtt://10.0.0.5"
                               << "mqtt://10.0.0.5:1883";
        QTest::newRow("port") << "mqtt://broker.lan:1884"
                              << "mqtt://broker.lan:1884";
        QTest::newRow("tls") << "mqtts://broker.lan"
                             << "mqtts://broker.lan:8883";
        QTest::newRow("v6") << "mqtt://[::1]:1883"
                            << "mqtt://[::1]:1883";
        QTest::newRow("slash") << "mqtt://h/"
                               << "mqtt://h:1883";
        QTest::newRow("no scheme") << "10.0.0.5:1883"
                                   << "";
        QTest::newRow("port 0") << "mqtt://h:0"
                                << "";
        QTest::newRow("path") << "mqtt://h/x"
                              << "";
    }

    void addresses()
    {
        QFETCH(QString, text);
        QFETCH(QString, broker);
        const auto b = parseBrokerAddress(text);
        // A refused address gives no value and is turned into an empty string, so one column can
        // hold both the expected address and the refusal.
        QCOMPARE(b ? b->text() : QString(), broker);
    }

    // The prefix goes in front as it is and may have levels of its own, as in site/a; the bus and
    // the station number follow as separate levels.
    void topics()
    {
        QCOMPARE(statusTopic(QStringLiteral("co2tool")), QStringLiteral("co2tool/status"));
        QCOMPARE(stateTopic(QStringLiteral("co2tool"), QStringLiteral("lab"), 3),
                 QStringLiteral("co2tool/lab/3/state"));
        QCOMPARE(availabilityTopic(QStringLiteral("site/a"), QStringLiteral("lab"), 3),
                 QStringLiteral("site/a/lab/3/availability"));
        QCOMPARE(homeAssistantStatusTopic(QStringLiteral("homeassistant")),
                 QStringLiteral("homeassistant/status"));
    }

    void state()
    {
        // A fixed offset of 3600 seconds makes the time end in +01:00 whatever the time zone of
        // the computer that runs the test. The 125 ms check that fractions of a second are kept.
        const QDateTime time(QDate(2026, 12, 16), QTime(9, 15, 2, 125), QTimeZone(3600));
        QCOMPARE(
            statePayload(time, measurement(450, 2350, 4505, 300)),
            QByteArray("{\"time\":\"2026-12-16T09:15:02.125+01:00\",\"co2_ppm\":450,"
                       "\"temperature_c\":23.50,\"humidity_rh\":45.05,\"illuminance_lux\":300}"));
        const QJsonDocument doc = QJsonDocument::fromJson(statePayload(time, {}));
        QVERIFY(doc.isObject());
        // An empty measurement still writes its keys, with null as their value. A key that was
        // left out would read as undefined, for which isNull() is false, so this line also fails
        // if the key is gone.
        QVERIFY(doc.object().value(QStringLiteral("co2_ppm")).isNull());
    }

    // The index is the message's place in the list, so the order of the quantities counts. jsonKey
    // has to be the key that statePayload() writes: Home Assistant takes the value out of the
    // state message by that name.
    void discovery_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("deviceClass");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("jsonKey");
        QTest::newRow("co2") << 0 << "co2"
                             << "carbon_dioxide"
                             << "ppm"
                             << "co2_ppm";
        QTest::newRow("temperature") << 1 << "temperature"
                                     << "temperature"
                                     << "°C"
                                     << "temperature_c";
        QTest::newRow("humidity") << 2 << "humidity"
                                  << "humidity"
                                  << "%"
                                  << "humidity_rh";
        QTest::newRow("illuminance") << 3 << "illuminance"
                                     << "illuminance"
                                     << "lx"
                                     << "illuminance_lux";
    }

    void discovery()
    {
        QFETCH(int, index);
        QFETCH(QString, object);
        QFETCH(QString, deviceClass);
        QFETCH(QString, unit);
        QFETCH(QString, jsonKey);
        const QList<Message> messages
            = discoveryMessages(QStringLiteral("homeassistant"), QStringLiteral("co2tool"),
                                {QStringLiteral("lab"), 3, {}},
                                {QStringLiteral("co2tool"), QStringLiteral("1.2.0"),
                                 QStringLiteral("https://example.org/co2tool")});
        // One message per quantity. The size is checked first because the next line uses the row's
        // index.
        QCOMPARE(messages.size(), 4);
        const Message &m = messages[index];
        QCOMPARE(m.topic,
                 QStringLiteral("homeassistant/sensor/co2tool_lab_3/%1/config").arg(object));
        // The broker keeps a retained message and hands it to later subscribers, so Home Assistant
        // finds the sensors even if it starts after the monitor.
        QVERIFY(m.retain);
        const QJsonObject c = QJsonDocument::fromJson(m.payload).object();
        QCOMPARE(c[QStringLiteral("unique_id")].toString(),
                 QStringLiteral("co2tool_lab_3_") + object);
        // Home Assistant 2026.4 no longer reads object_id; the entity id is suggested whole,
        // in the sensor domain.
        QVERIFY(!c.contains(QStringLiteral("object_id")));
        QCOMPARE(c[QStringLiteral("default_entity_id")].toString(),
                 QStringLiteral("sensor.co2tool_lab_3_") + object);
        const QJsonObject origin = c[QStringLiteral("origin")].toObject();
        QCOMPARE(origin[QStringLiteral("name")].toString(), QStringLiteral("co2tool"));
        QCOMPARE(origin[QStringLiteral("sw_version")].toString(), QStringLiteral("1.2.0"));
        QCOMPARE(origin[QStringLiteral("support_url")].toString(),
                 QStringLiteral("https://example.org/co2tool"));
        QCOMPARE(c[QStringLiteral("state_topic")].toString(),
                 QStringLiteral("co2tool/lab/3/state"));
        QCOMPARE(c[QStringLiteral("value_template")].toString(),
                 QStringLiteral("{{ value_json.%1 }}").arg(jsonKey));
        QCOMPARE(c[QStringLiteral("device_class")].toString(), deviceClass);
        QCOMPARE(c[QStringLiteral("unit_of_measurement")].toString(), unit);
        QCOMPARE(c[QStringLiteral("state_class")].toString(), QStringLiteral("measurement"));
        // With "all", the sensor counts as available only while both topics below say so: the
        // monitor's own status and this station's availability.
        QCOMPARE(c[QStringLiteral("availability_mode")].toString(), QStringLiteral("all"));
        const QJsonArray availability = c[QStringLiteral("availability")].toArray();
        QCOMPARE(availability.size(), 2);
        QCOMPARE(availability[0].toObject()[QStringLiteral("topic")].toString(),
                 QStringLiteral("co2tool/status"));
        QCOMPARE(availability[1].toObject()[QStringLiteral("topic")].toString(),
                 QStringLiteral("co2tool/lab/3/availability"));
        const QJsonObject device = c[QStringLiteral("device")].toObject();
        QCOMPARE(device[QStringLiteral("identifiers")].toArray().first().toString(),
                 QStringLiteral("co2tool_lab_3"));
        // No room was given, so the device is named by its bus, and no area is suggested.
        QVERIFY(device[QStringLiteral("name")].toString().contains(QStringLiteral("lab")));
        QVERIFY(!device[QStringLiteral("model")].toString().isEmpty());
        QVERIFY(!device.contains(QStringLiteral("suggested_area")));
    }

    // A station its bus's labels file names is a device named after its room, suggested for
    // that room's area; its ids stay the bus's and station's, so that a renamed room keeps
    // its entities and their history.
    void discoveryOfARoom()
    {
        const QList<Message> messages = discoveryMessages(
            QStringLiteral("ha"), QStringLiteral("site"),
            {QStringLiteral("Floor-2"), 7, QStringLiteral("Room 2.01 reception")}, {});
        // The bus's name goes into the topic and the unique id unchanged, capital letter and dash
        // included; only the suggested entity id is rewritten. The ids begin with co2tool even
        // though the topic prefix here is "site", so moving the prefix does not make new entities.
        QCOMPARE(messages.first().topic, QStringLiteral("ha/sensor/co2tool_Floor-2_7/co2/config"));
        const QJsonObject c = QJsonDocument::fromJson(messages.first().payload).object();
        const QJsonObject device = c[QStringLiteral("device")].toObject();
        QCOMPARE(device[QStringLiteral("name")].toString(), QStringLiteral("Room 2.01 reception"));
        QCOMPARE(device[QStringLiteral("suggested_area")].toString(),
                 QStringLiteral("Room 2.01 reception"));
        // The name now tells the room, so the model is where the bus and station can still be
        // read.
        QCOMPARE(device[QStringLiteral("model")].toString(),
                 QStringLiteral("CO2 module on bus Floor-2, station 7"));
        QCOMPARE(c[QStringLiteral("unique_id")].toString(),
                 QStringLiteral("co2tool_Floor-2_7_co2"));
        // An entity id is lower case, letters, digits and single underscores.
        QCOMPARE(c[QStringLiteral("default_entity_id")].toString(),
                 QStringLiteral("sensor.co2tool_floor_2_7_co2"));
        // The origin was passed empty, and its name falls back to the program's.
        QCOMPARE(c[QStringLiteral("origin")].toObject()[QStringLiteral("name")].toString(),
                 QStringLiteral("co2tool"));
    }

    // default_entity_id = no: Home Assistant makes the entity ids from the names.
    void discoveryWithoutEntityIds()
    {
        const ConfigReading r = readConfig(
            "[mqtt]\ndefault_entity_id = no\n[bus.a]\nport = COM1\nstations = 1\n", {});
        QCOMPARE(r.errors, QList<ConfigError>{});
        QVERIFY(!r.config.mqtt.defaultEntityId);
        // The last argument is the setting just read, written out as false. The unique id has to
        // stay, since Home Assistant needs it to recognise an entity again and to let the user
        // rename it.
        for (const Message &m :
             discoveryMessages(QStringLiteral("homeassistant"), QStringLiteral("co2tool"),
                               {QStringLiteral("lab"), 3, {}}, {}, false)) {
            const QJsonObject c = QJsonDocument::fromJson(m.payload).object();
            QVERIFY(!c.contains(QStringLiteral("default_entity_id")));
            QVERIFY(c.contains(QStringLiteral("unique_id")));
        }
    }

    // What a new configuration no longer has: the topics a monitor announced and must clear,
    // so that no device stays behind in Home Assistant.
    void staleTopics_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<QStringList>("stale");
        const QByteArray a = "[bus.a]\nport = COM1\nstations = 1\n";
        const QByteArray b = "[bus.b]\nport = COM2\nstations = 2-3\n";
        // Gives the topics that one station has: availability, state and, with a discovery prefix,
        // those of its sensors. An empty discovery prefix leaves out the last group, for rows in
        // which these stay in use.
        const auto station = [](const QString &prefix, const QString &discovery,
                                const QString &bus, int number) {
            QStringList t{availabilityTopic(prefix, bus, number), stateTopic(prefix, bus, number)};
            if (!discovery.isEmpty())
                t += discoveryTopics(discovery, bus, number);
            return t;
        };
        const QString co2tool = QStringLiteral("co2tool");
        const QString ha = QStringLiteral("homeassistant");
        QTest::newRow("nothing changed") << a + b << a + b << QStringList{};
        // Bus b has stations 2 and 3, so the topics of both must go. The monitor's status topic
        // stays, because the remaining configuration still uses it.
        QTest::newRow("a bus removed")
            << a + b << a
            << station(co2tool, ha, QStringLiteral("b"), 2)
                   + station(co2tool, ha, QStringLiteral("b"), 3);
        QTest::newRow("a station taken out")
            << a + b << a + "[bus.b]\nport = COM2\nstations = 2\n"
            << station(co2tool, ha, QStringLiteral("b"), 3);
        // The discovery topics do not contain the topic prefix, so they are the same before and
        // after and must not be cleared; clearing them would remove the sensors. What goes is the
        // old state, availability and status.
        QTest::newRow("the topic prefix moved")
            << a << "[mqtt]\ntopic_prefix = site\n" + a
            << station(co2tool, {}, QStringLiteral("a"), 1) + QStringList{statusTopic(co2tool)};
        // State and availability are still published under the same names, so only the discovery
        // topics are stale.
        QTest::newRow("discovery off")
            << a << "[mqtt]\ndiscovery_prefix =\n" + a
            << discoveryTopics(ha, QStringLiteral("a"), 1);
    }

    void staleTopics()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QFETCH(QStringList, stale);
        const ConfigReading old = readConfig(before, {});
        const ConfigReading now = readConfig(after, {});
        QCOMPARE(old.errors, QList<ConfigError>{});
        QCOMPARE(now.errors, QList<ConfigError>{});
        // Everything the old configuration could announce, kept in the file and read back.
        const QSet<QString> announced
            = readAnnouncedFile(announcedFileText(configuredTopics(old.config)));
        QCOMPARE(announced, configuredTopics(old.config));
        // The rows list topics station by station, whereas the function returns them sorted;
        // without this the lists would differ in order alone.
        std::sort(stale.begin(), stale.end());
        QCOMPARE(monitor::staleTopics(announced, configuredTopics(now.config)), stale);
    }

    // The count is of topics, the names in brackets are of stations: state, availability and
    // discovery of b/2 are three topics but one entry, and the status topic makes the fourth.
    void clearedText()
    {
        QCOMPARE(monitor::clearedText({QStringLiteral("co2tool/b/2/state"),
                                       QStringLiteral("co2tool/b/2/availability"),
                                       QStringLiteral("homeassistant/sensor/co2tool_b_2/co2/config"),
                                       QStringLiteral("co2tool/status")}),
                 QStringLiteral("4 retained topics (b/2, a status)"));
    }

    // Capitals become small, a dash becomes an underscore, a run of these shrinks to one, and
    // those at the ends are dropped: "a__-_b" gives "a_b" and "_-a-_" gives "a". Text that already
    // has this form is left as it is.
    void entityIds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("slug");
        QTest::newRow("as it is") << "co2tool_lab_3_co2"
                                  << "co2tool_lab_3_co2";
        QTest::newRow("upper case") << "co2tool_LAB_3"
                                    << "co2tool_lab_3";
        QTest::newRow("dash") << "co2tool_floor-2_3"
                              << "co2tool_floor_2_3";
        QTest::newRow("runs") << "co2tool_a__-_b"
                              << "co2tool_a_b";
        QTest::newRow("ends") << "_-a-_"
                              << "a";
    }

    void entityIds()
    {
        QFETCH(QString, text);
        QFETCH(QString, slug);
        QCOMPARE(entityIdSlug(text), slug);
    }

    // The shipped Grafana dashboard and Prometheus alerting rules ask only for what the
    // monitor's /metrics serves: a renamed metric or label would leave a panel empty or an
    // alert silent, with nothing to say so.
    void examplesAskForWhatIsServed_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("dashboard") << QStringLiteral("co2tool-dashboard.json");
        QTest::newRow("alerts") << QStringLiteral("co2tool-alerts.yml");
        QTest::newRow("drift and ventilation") << QStringLiteral("co2tool-assess-rules.yml");
    }

    void examplesAskForWhatIsServed()
    {
        QFETCH(QString, file);
        // CO2_SOURCE_DIR must be a string literal from the build, because it is joined to the next
        // literal at compile time. The examples are read from the source tree, not from a copy.
        QFile f(QStringLiteral(CO2_SOURCE_DIR "/docs/examples/") + file);
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.fileName()));
        const QByteArray content = f.readAll();
        QStringList queries;
        QStringList shown;    // texts that show labels: legends, annotations
        QStringList recorded; // the names of recording rules (level:metric:operations)
        if (file.endsWith(QLatin1String(".json"))) {
            QJsonParseError error;
            const QJsonObject dashboard = QJsonDocument::fromJson(content, &error).object();
            QCOMPARE(error.error, QJsonParseError::NoError);
            dashboardQueries(dashboard[QStringLiteral("panels")].toArray(), queries, shown);
            // A variable keeps its query one level down, in an object that has a query of its own.
            // Any other shape gives an empty string, which the metric check below then reports.
            for (const QJsonValue &v : dashboard[QStringLiteral("templating")]
                                           .toObject()[QStringLiteral("list")]
                                           .toArray())
                queries << v.toObject()[QStringLiteral("query")]
                               .toObject()[QStringLiteral("query")]
                               .toString();
        } else {
            // expr: QUERY, or expr: | and the lines indented under it.
            const QStringList lines = QString::fromUtf8(content).split(QLatin1Char('\n'));
            // Counts by index because a block of several lines is consumed inside the loop, which
            // moves i on past it.
            for (qsizetype i = 0; i < lines.size(); ++i) {
                const QString line = lines[i];
                // Besides telling whether the line has an expression, the column serves as the
                // measure of indentation for a block below it.
                const qsizetype at = line.indexOf(QLatin1String("expr:"));
                if (line.contains(QLatin1String("summary:"))
                    || line.contains(QLatin1String("description:")))
                    shown << line;
                // The 7 is the length of "record:". This comes before the skip below, since the
                // line with the rule's name does not hold its expression.
                if (const qsizetype r = line.indexOf(QLatin1String("record:")); r >= 0)
                    recorded << line.mid(r + 7).trimmed();
                if (at < 0 || line.trimmed().startsWith(QLatin1Char('#')))
                    continue;
                QString expr = line.mid(at + 5).trimmed();
                if (expr == QLatin1String("|")) {
                    expr.clear();
                    // Takes lines for as long as their first visible character stands further
                    // right than "expr:". A blank line has none, gives -1 and so ends the block
                    // too. The lines are joined with a space, so that words at their ends do not
                    // run together.
                    while (i + 1 < lines.size()
                           && lines[i + 1].indexOf(QRegularExpression(QStringLiteral("\\S"))) > at)
                        expr += lines[++i] + QLatin1Char(' ');
                }
                queries << expr;
            }
        }
        // The checks below loop over what was found and would pass on an empty list. This lower
        // bound makes the test fail if the reading above stops finding queries.
        QVERIFY(queries.size() >= 7);

        const Served served = servedByMetrics();
        static const QRegularExpression metric(QStringLiteral("\\bco2tool_[a-z0-9_]+"));
        // A label name, a matching operator and an opening quote: station=~"$station" gives
        // station. The quote keeps out comparisons with a number, such as co2tool_up == 0.
        static const QRegularExpression matcher(
            QStringLiteral("([a-z_]+)\\s*(?:=~|!~|!=|=)\\s*\""));
        // Captures all that stands in the brackets after a grouping or joining word, for instance
        // "bus, station" after by; the list is split at its commas further down.
        static const QRegularExpression grouping(
            QStringLiteral("\\b(?:by|without|on|ignoring|group_left|group_right)\\s*\\(([^)]*)\\)"));
        // The dashboard's variables ask for label_values(metric, label). The second argument is a
        // label and is held to the same rule as the others.
        static const QRegularExpression labelValues(
            QStringLiteral("label_values\\([^,]*,\\s*([a-z_]+)\\)"));
        // Covers both ways to show a label: {{station}} in a Grafana legend and {{ $labels.station
        // }} in a Prometheus annotation. {{ $value }} does not match, because a dollar sign is
        // accepted only as part of $labels.
        static const QRegularExpression shownLabel(
            QStringLiteral("\\{\\{\\s*(?:\\$labels\\.)?([a-z_]+)\\s*\\}\\}"));
        // A recording rule's name stands for its expression, which is checked itself.
        const auto namesARecording = [&](const QString &q) {
            return std::any_of(recorded.cbegin(), recorded.cend(),
                               [&](const QString &name) { return q.contains(name); });
        };
        for (const QString &q : std::as_const(queries)) {
            QVERIFY2(metric.match(q).hasMatch() || namesARecording(q),
                     qPrintable(QStringLiteral("no metric in: ") + q));
            // One good name is not enough: each metric in the query must be served, as the missing
            // side of a division or comparison leaves the result empty.
            for (auto m = metric.globalMatch(q); m.hasNext();) {
                const QString name = m.next().captured(0);
                QVERIFY2(served.metrics.contains(name),
                         qPrintable(QStringLiteral("%1 is not served (in: %2)").arg(name, q)));
            }
            QStringList labels;
            for (auto m = matcher.globalMatch(q); m.hasNext();)
                labels << m.next().captured(1);
            for (auto m = grouping.globalMatch(q); m.hasNext();) {
                for (const QString &l : m.next().captured(1).split(QLatin1Char(','))) {
                    // Empty brackets, as in on(), give one empty piece, which is not a label.
                    if (!l.trimmed().isEmpty())
                        labels << l.trimmed();
                }
            }
            for (auto m = labelValues.globalMatch(q); m.hasNext();)
                labels << m.next().captured(1);
            for (const QString &l : std::as_const(labels))
                QVERIFY2(served.labels.contains(l),
                         qPrintable(QStringLiteral("label %1 is not served (in: %2)").arg(l, q)));
        }
        for (const QString &text : std::as_const(shown)) {
            for (auto m = shownLabel.globalMatch(text); m.hasNext();) {
                const QString l = m.next().captured(1);
                QVERIFY2(
                    served.labels.contains(l) || l == QLatin1String("value"),
                    qPrintable(QStringLiteral("label %1 is not served (in: %2)").arg(l, text)));
            }
        }
    }

    void metricsOfAStationNeverHeard()
    {
        Figures f;
        f.version = QStringLiteral("1.0");
        f.buses.append({QStringLiteral("lab"), true, {}});
        StationFigures silent;
        silent.bus = QStringLiteral("lab");
        silent.station = 2;
        // A copy that changes only what an answer changes. The two stations differ in nothing else
        // but their number, so the differences in the text come from having been heard.
        StationFigures heard = silent;
        heard.station = 1;
        heard.up = true;
        heard.last = measurement(450, 2350, 4500, 300);
        heard.lastReadingMs = 1'700'000'000'500;
        heard.exchanges[0] = 5;
        // Index 1 holds the time-outs, as the line with result="timeout" below shows. The order of
        // this array and the names of the results must therefore be changed together.
        heard.exchanges[1] = 2;
        f.stations = {heard, silent};
        f.buses[0].times.add(0.02);
        f.buses[0].times.add(0.3);
        const QByteArray text = metricsText(f);
        // The text format wants a line feed after the last line as well.
        QVERIFY(text.endsWith('\n'));
        QVERIFY(text.contains("co2tool_up{bus=\"lab\",station=\"2\"} 0\n"));
        QVERIFY(text.contains("co2tool_up{bus=\"lab\",station=\"1\"} 1\n"));
        // A station without a reading has no CO2 series at all. A 0 would look like a measurement
        // in a graph and pull down averages; that the station is silent is told by co2tool_up
        // alone.
        QVERIFY(!text.contains("co2tool_co2_ppm{bus=\"lab\",station=\"2\"}"));
        QVERIFY(text.contains("co2tool_co2_ppm{bus=\"lab\",station=\"1\"} 450\n"));
        QVERIFY(text.contains("co2tool_temperature_celsius{bus=\"lab\",station=\"1\"} 23.5\n"));
        // Prometheus prefers base units: 4500 hundredths of a percent are 45 percent, written as
        // the ratio 0.45. In the same way the time of the last reading goes from milliseconds to
        // seconds and keeps its half second.
        QVERIFY(text.contains("co2tool_relative_humidity_ratio{bus=\"lab\",station=\"1\"} 0.45\n"));
        QVERIFY(text.contains(
            "co2tool_last_reading_timestamp_seconds{bus=\"lab\",station=\"1\"} 1700000000.5\n"));
        QVERIFY(text.contains(
            "co2tool_exchanges_total{bus=\"lab\",station=\"1\",result=\"timeout\"} 2\n"));
        // Buckets are cumulative. Of the durations 0.02 and 0.3, only the first is within 0.025,
        // both are within 0.5, and +Inf counts them all.
        QVERIFY(text.contains(
            "co2tool_exchange_duration_seconds_bucket{bus=\"lab\",le=\"0.025\"} 1\n"));
        QVERIFY(
            text.contains("co2tool_exchange_duration_seconds_bucket{bus=\"lab\",le=\"0.5\"} 2\n"));
        QVERIFY(
            text.contains("co2tool_exchange_duration_seconds_bucket{bus=\"lab\",le=\"+Inf\"} 2\n"));
        QVERIFY(text.contains("co2tool_build_info{version=\"1.0\"} 1\n"));
    }

    // A labelled station's room is on its info series alone, escaped as the format wants: a
    // room renamed splits none of its other series.
    void metricsOfARoom()
    {
        Figures f;
        StationFigures s;
        s.bus = QStringLiteral("lab");
        s.station = 3;
        s.room = QStringLiteral("Room \"Elbe\" 2.01");
        s.up = true;
        s.last = measurement(450, 2350, 4500, 300);
        f.buses.append({QStringLiteral("lab"), true, {}});
        // The same station without a room. Its info series must leave the label out rather than
        // write it empty.
        StationFigures plain = s;
        plain.station = 4;
        plain.room.clear();
        f.stations = {s, plain};
        const QByteArray text = metricsText(f);
        QVERIFY2(text.contains("co2tool_station_info{bus=\"lab\",station=\"3\",room=\"Room "
                               "\\\"Elbe\\\" 2.01\"} 1\n"),
                 text.constData());
        QVERIFY(text.contains("co2tool_station_info{bus=\"lab\",station=\"4\"} 1\n"));
        QVERIFY(text.contains("co2tool_up{bus=\"lab\",station=\"3\"} 1\n"));
        QVERIFY(text.contains("co2tool_co2_ppm{bus=\"lab\",station=\"3\"} 450\n"));
        // Two stations with many series, yet the label occurs once: on the info series of the one
        // that has a room. This line fails if a later change adds the room to another series.
        QCOMPARE(text.count("room="), 1);
    }

    // The head is what came before the blank line that ends a request. A query after the path is
    // ignored, HEAD gets the headers of GET without the body, and refusals carry a body as well.
    void http_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("statusLine");
        QTest::addColumn<bool>("body");
        QTest::newRow("get") << QByteArray("GET /metrics HTTP/1.1\r\nHost: x\r\n")
                             << QByteArray("HTTP/1.1 200 OK") << true;
        QTest::newRow("query") << QByteArray("GET /metrics?x=1 HTTP/1.0\r\n")
                               << QByteArray("HTTP/1.1 200 OK") << true;
        QTest::newRow("head") << QByteArray("HEAD /metrics HTTP/1.1\r\n")
                              << QByteArray("HTTP/1.1 200 OK") << false;
        QTest::newRow("other path")
            << QByteArray("GET / HTTP/1.1\r\n") << QByteArray("HTTP/1.1 404 Not Found") << true;
        QTest::newRow("post") << QByteArray("POST /metrics HTTP/1.1\r\n")
                              << QByteArray("HTTP/1.1 405 Method Not Allowed") << true;
        QTest::newRow("not http") << QByteArray("hello\r\n")
                                  << QByteArray("HTTP/1.1 400 Bad Request") << true;
    }

    void http()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, statusLine);
        QFETCH(bool, body);
        // The metrics come from a function, which lets the test give a short text of known length
        // in place of real figures.
        const QByteArray a = httpAnswer(head, [] { return QByteArray("metric 1\n"); });
        QVERIFY2(a.startsWith(statusLine + "\r\n"), a.constData());
        // The first blank line parts headers from body. It is four characters long, so there is a
        // body only if the answer goes on past end + 4.
        const qsizetype end = a.indexOf("\r\n\r\n");
        QVERIFY(end > 0);
        QCOMPARE(a.size() > end + 4, body);
        QVERIFY(a.contains("Connection: close\r\n"));
        // The text "metric 1" and its line feed are 9 bytes. The row for HEAD runs through here
        // too, so the length must be that of the body GET would send, even though none follows.
        if (statusLine.contains("200"))
            QVERIFY(a.contains("Content-Type: text/plain; version=0.0.4; charset=utf-8\r\n"
                               "Content-Length: 9\r\n"));
    }

    void backoff()
    {
        QList<int> pauses;
        int p = 0;
        for (int i = 0; i < 9; ++i)
            pauses << (p = nextPauseMs(p));
        QCOMPARE(pauses, (QList<int>{1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000}));
        // The broker's: up to 10 s, so that a broker's restart costs seconds; shortened by
        // up to a quarter at random.
        pauses.clear();
        p = 0;
        for (int i = 0; i < 6; ++i)
            pauses << (p = nextPauseMs(p, kLongestBrokerPauseMs));
        QCOMPARE(pauses, (QList<int>{1000, 2000, 4000, 8000, 10000, 10000}));
        // The limit also applies to the first pause: 500 wins over the usual start of 1000.
        QCOMPARE(nextPauseMs(0, 500), 500);
        QCOMPARE(jitteredPauseMs(10000, 0.0), 10000);
        // The random share takes off up to a quarter: at 0.5 it is an eighth, 10000 - 1250 = 8750.
        // At 0.999 about 7502 is left, so a share below 1 stays above three quarters of the pause.
        QCOMPARE(jitteredPauseMs(10000, 0.5), 8750);
        QVERIFY(jitteredPauseMs(10000, 0.999) > 7500);
    }

    void latestMessagePerTopic()
    {
        LatestMessages store;
        store.put({QStringLiteral("a"), "1", true});
        store.put({QStringLiteral("b"), "1", true});
        // A topic already there has its message replaced in place. However long the broker is
        // away, the store holds no more than one message per topic, and "a" keeps its position
        // before "b" with the last payload, 9999.
        for (int i = 0; i < 10000; ++i)
            store.put({QStringLiteral("a"), QByteArray::number(i), true});
        QCOMPARE(store.size(), 2);
        QCOMPARE(store.all()[0], (Message{QStringLiteral("a"), "9999", true}));
        QCOMPARE(store.all()[1].topic, QStringLiteral("b"));
        // A clearing (an empty message) waits with the others, and goes once it went out.
        store.put({QStringLiteral("a"), {}, true});
        store.put({QStringLiteral("c"), "1", true});
        QCOMPARE(store.size(), 3);
        // Takes out the emptied "a" and keeps the order of the rest, so "b" moves to position 0
        // and "c" to position 1.
        store.removeCleared();
        QCOMPARE(store.size(), 2);
        QCOMPARE(store.all()[0].topic, QStringLiteral("b"));
        // After the removal a known topic must still be found at its new position. If the store
        // looked for "c" where it was before, this would overwrite the wrong message or add a
        // second one.
        store.put({QStringLiteral("c"), "2", true});
        QCOMPARE(store.all()[1], (Message{QStringLiteral("c"), "2", true}));
    }
};

// Supplies main() with a QCoreApplication, so the tests run on a machine without a display. The
// include after it is needed because a class with Q_OBJECT is defined in this source file and not
// in a header.
QTEST_GUILESS_MAIN(TestMonitorRules)
#include "tst_monitor_rules.moc"
