// co2ctl monitor against a real broker: mosquitto started by the test on a free loopback
// port, co2sim standing for the buses, mosquitto_sub as the subscriber (its lines say
// whether each message came retained), /metrics read over HTTP and checked by promtool.

#include "ctl_process.h"
#include "sim_process.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

int freePort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        qFatal("no free loopback port");
    return server.serverPort();
}

bool accepts(int port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    return socket.waitForConnected(200);
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
}

// mosquitto on a loopback port, with a configuration file of its own.
class Broker
{
public:
    Broker(const QString &dir, int port, const QByteArray &extra = "allow_anonymous true\n")
        : m_dir(dir)
        , m_port(port)
        , m_extra(extra)
    {}
    ~Broker() { stop(); }

    bool start()
    {
        const QString conf = m_dir + QStringLiteral("/mosquitto-%1.conf").arg(m_port);
        // As root, mosquitto would become the user mosquitto, who may not read the test's files.
        writeFile(conf, "user root\nlog_type error\nlog_type warning\nlistener "
                            + QByteArray::number(m_port) + " 127.0.0.1\n" + m_extra);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("mosquitto"), {QStringLiteral("-c"), conf});
        if (!m_process.waitForStarted(5000)) {
            qWarning("mosquitto did not start: %s", qPrintable(m_process.errorString()));
            return false;
        }
        for (int i = 0; i < 100; ++i) {
            if (accepts(m_port))
                return true;
            QTest::qWait(50);
        }
        qWarning("mosquitto does not listen on %d", m_port);
        return false;
    }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished();
    }
    int port() const { return m_port; }

private:
    QString m_dir;
    int m_port;
    QByteArray m_extra;
    QProcess m_process;
};

struct Received
{
    bool retained = false;
    QString topic;
    QByteArray payload;
};

// mosquitto_sub on every topic, each message a line: "RETAINED TOPIC PAYLOAD".
class Subscriber
{
public:
    explicit Subscriber(int port, const QStringList &extra = {})
    {
        m_process.start(QStringLiteral("mosquitto_sub"),
                        QStringList{QStringLiteral("-h"), QStringLiteral("127.0.0.1"),
                                    QStringLiteral("-p"), QString::number(port),
                                    QStringLiteral("-q"), QStringLiteral("1"), QStringLiteral("-t"),
                                    QStringLiteral("#"), QStringLiteral("-F"),
                                    QStringLiteral("%r %t %p")}
                            + extra);
        if (!m_process.waitForStarted(5000))
            qFatal("mosquitto_sub did not start: %s", qPrintable(m_process.errorString()));
    }
    ~Subscriber()
    {
        m_process.kill();
        m_process.waitForFinished();
    }

    const QList<Received> &messages()
    {
        m_buffer += m_process.readAllStandardOutput();
        qsizetype end;
        while ((end = m_buffer.indexOf('\n')) >= 0) {
            const QByteArray line = m_buffer.left(end);
            m_buffer.remove(0, end + 1);
            const qsizetype a = line.indexOf(' ');
            const qsizetype b = line.indexOf(' ', a + 1);
            if (a < 0)
                continue;
            m_messages.append({line.left(a) == "1",
                               QString::fromUtf8(line.mid(a + 1, b < 0 ? -1 : b - a - 1)),
                               b < 0 ? QByteArray() : line.mid(b + 1)});
        }
        return m_messages;
    }
    QList<Received> on(const QString &topic)
    {
        QList<Received> found;
        for (const Received &r : messages()) {
            if (r.topic == topic)
                found.append(r);
        }
        return found;
    }
    // The payload of the last message on topic, or nothing.
    QByteArray last(const QString &topic)
    {
        const auto found = on(topic);
        return found.isEmpty() ? QByteArray() : found.last().payload;
    }

private:
    QProcess m_process;
    QByteArray m_buffer;
    QList<Received> m_messages;
};

// co2ctl monitor in a child process.
class Monitor
{
public:
    bool start(const QString &config)
    {
        m_process.start(CtlProcess::program(),
                        {QStringLiteral("monitor"), QStringLiteral("--config"), config});
        return m_process.waitForStarted(5000);
    }
    ~Monitor()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    QProcess &process() { return m_process; }
    void signal(int sig) { ::kill(pid_t(m_process.processId()), sig); }

private:
    QProcess m_process;
};

QByteArray scrape(int port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    if (!socket.waitForConnected(2000))
        return {};
    socket.write("GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray answer;
    while (socket.waitForReadyRead(2000))
        answer += socket.readAll();
    answer += socket.readAll();
    return answer;
}

} // namespace

class TestMonitorMqtt : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString configFile(const QString &name, const QByteArray &text)
    {
        const QString path = m_dir.filePath(name);
        writeFile(path, text);
        return path;
    }
    static QByteArray bus(const QString &name, const QString &port, const QByteArray &stations)
    {
        return "[bus." + name.toUtf8() + "]\nport = " + port.toUtf8() + "\nstations = " + stations
               + "\ninterval = 300\ntimeout = 100\nretries = 0\n";
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // Two buses: configs, states, a bus that stops, Home Assistant's restart, a clean stop,
    // and the metrics as Prometheus reads them.
    void publishesAndServesMetrics()
    {
        Broker broker(m_dir.path(), freePort());
        QVERIFY(broker.start());
        SimProcess simA(m_dir.path(), QStringLiteral("busA"),
                        {QStringLiteral("--station"), QStringLiteral("1-2")});
        SimProcess simB(m_dir.path(), QStringLiteral("busB"),
                        {QStringLiteral("--station"), QStringLiteral("5")});
        QVERIFY(simA.start());
        QVERIFY(simB.start());
        const int metricsPort = freePort();
        const QString config
            = configFile(QStringLiteral("two.ini"),
                         "[mqtt]\nbroker = mqtt://127.0.0.1:" + QByteArray::number(broker.port())
                             + "\nclient_id = test-two\n[metrics]\nlisten = 127.0.0.1:"
                             + QByteArray::number(metricsPort) + "\n"
                             + bus(QStringLiteral("a"), simA.linkPath(), "1-2")
                             + bus(QStringLiteral("b"), simB.linkPath(), "5"));
        Subscriber sub(broker.port());
        Monitor monitor;
        QVERIFY(monitor.start(config));

        // The four configs of each station, retained, with their classes and units.
        QTRY_COMPARE_WITH_TIMEOUT(sub.on(QStringLiteral("co2tool/status")).size(), 1, 10000);
        QCOMPARE(sub.last(QStringLiteral("co2tool/status")), QByteArray("online"));
        QTRY_VERIFY_WITH_TIMEOUT(sub.on(QStringLiteral("co2tool/b/5/state")).size() >= 3, 10000);
        for (const QString &node : {QStringLiteral("co2tool_a_1"), QStringLiteral("co2tool_a_2"),
                                    QStringLiteral("co2tool_b_5")}) {
            const auto co2
                = QJsonDocument::fromJson(
                      sub.last(QStringLiteral("homeassistant/sensor/%1/co2/config").arg(node)))
                      .object();
            QCOMPARE(co2[QStringLiteral("device_class")].toString(),
                     QStringLiteral("carbon_dioxide"));
            QCOMPARE(co2[QStringLiteral("unit_of_measurement")].toString(), QStringLiteral("ppm"));
            const auto t
                = QJsonDocument::fromJson(
                      sub.last(
                          QStringLiteral("homeassistant/sensor/%1/temperature/config").arg(node)))
                      .object();
            QCOMPARE(t[QStringLiteral("unit_of_measurement")].toString(), QStringLiteral("°C"));
        }
        // Each state a JSON object with the four numbers, one after each round.
        const auto state
            = QJsonDocument::fromJson(sub.last(QStringLiteral("co2tool/a/2/state"))).object();
        QVERIFY(state[QStringLiteral("co2_ppm")].isDouble());
        QVERIFY(state[QStringLiteral("humidity_rh")].isDouble());
        QVERIFY(state[QStringLiteral("time")].toString().contains(QLatin1Char('.')));
        QCOMPARE(sub.last(QStringLiteral("co2tool/a/1/availability")), QByteArray("online"));

        // A late subscriber finds everything retained.
        {
            Subscriber late(broker.port());
            QTRY_VERIFY_WITH_TIMEOUT(!late.on(QStringLiteral("co2tool/a/1/state")).isEmpty(), 5000);
            QTRY_VERIFY(!late.on(QStringLiteral("homeassistant/sensor/co2tool_a_1/humidity/config"))
                             .isEmpty());
            QVERIFY(late.on(QStringLiteral("co2tool/a/1/state")).first().retained);
            QVERIFY(late.on(QStringLiteral("homeassistant/sensor/co2tool_a_1/humidity/config"))
                        .first()
                        .retained);
            QVERIFY(late.on(QStringLiteral("co2tool/status")).first().retained);
        }

        // /metrics, as Prometheus's own checker reads it.
        const QByteArray answer = scrape(metricsPort);
        QVERIFY2(answer.startsWith("HTTP/1.1 200 OK\r\n"), answer.left(200).constData());
        const QByteArray body = answer.mid(answer.indexOf("\r\n\r\n") + 4);
        QVERIFY(body.contains("co2tool_up{bus=\"a\",station=\"1\"} 1\n"));
        QVERIFY(body.contains("co2tool_mqtt_connected 1\n"));
        QProcess promtool;
        promtool.setProcessChannelMode(QProcess::MergedChannels);
        promtool.start(QStringLiteral("promtool"),
                       {QStringLiteral("check"), QStringLiteral("metrics")});
        QVERIFY2(promtool.waitForStarted(5000), "promtool (Debian prometheus) is missing");
        promtool.write(body);
        promtool.closeWriteChannel();
        QVERIFY(promtool.waitForFinished(20000));
        const QByteArray said = promtool.readAll();
        QVERIFY2(promtool.exitCode() == 0 && said.trimmed().isEmpty(), said.constData());

        // Bus a's line stops: its stations go offline, bus b goes on.
        simA.stop();
        QTRY_COMPARE_WITH_TIMEOUT(sub.last(QStringLiteral("co2tool/a/1/availability")),
                                  QByteArray("offline"), 10000);
        QCOMPARE(sub.last(QStringLiteral("co2tool/a/2/availability")), QByteArray("offline"));
        const qsizetype statesOfB = sub.on(QStringLiteral("co2tool/b/5/state")).size();
        QTRY_VERIFY_WITH_TIMEOUT(
            sub.on(QStringLiteral("co2tool/b/5/state")).size() >= statesOfB + 3, 10000);
        QCOMPARE(sub.last(QStringLiteral("co2tool/b/5/availability")), QByteArray("online"));
        QVERIFY(scrape(metricsPort).contains("co2tool_bus_line_open{bus=\"a\"} 0\n"));

        // Its line back: the bus opens it again by itself and goes on.
        SimProcess simA2(m_dir.path(), QStringLiteral("busA"),
                         {QStringLiteral("--station"), QStringLiteral("1-2")});
        QVERIFY(simA2.start());
        QTRY_COMPARE_WITH_TIMEOUT(sub.last(QStringLiteral("co2tool/a/1/availability")),
                                  QByteArray("online"), 15000);

        // Home Assistant restarts: the configs again.
        const auto configsBefore
            = sub.on(QStringLiteral("homeassistant/sensor/co2tool_b_5/co2/config")).size();
        QVERIFY(QProcess::execute(QStringLiteral("mosquitto_pub"),
                                  {QStringLiteral("-h"), QStringLiteral("127.0.0.1"),
                                   QStringLiteral("-p"), QString::number(broker.port()),
                                   QStringLiteral("-t"), QStringLiteral("homeassistant/status"),
                                   QStringLiteral("-m"), QStringLiteral("online")})
                == 0);
        QTRY_VERIFY_WITH_TIMEOUT(
            sub.on(QStringLiteral("homeassistant/sensor/co2tool_b_5/co2/config")).size()
                > configsBefore,
            5000);

        // A clean stop leaves offline.
        monitor.signal(SIGTERM);
        QVERIFY(monitor.process().waitForFinished(10000));
        QCOMPARE(monitor.process().exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(sub.last(QStringLiteral("co2tool/status")), QByteArray("offline"),
                                  5000);
    }

    // The broker away and back: the monitor reconnects and sends its status and the latest
    // states again (a broker without its store lost them); killed, it leaves the last will.
    void brokerAwayAndBack()
    {
        const int port = freePort();
        auto broker = std::make_unique<Broker>(m_dir.path(), port);
        QVERIFY(broker->start());
        SimProcess sim(m_dir.path(), QStringLiteral("busC"),
                       {QStringLiteral("--station"), QStringLiteral("3")});
        QVERIFY(sim.start());
        const QString config
            = configFile(QStringLiteral("back.ini"),
                         "[mqtt]\nbroker = mqtt://127.0.0.1:" + QByteArray::number(port)
                             + "\nclient_id = test-back\ntopic_prefix = site\n[metrics]\nlisten =\n"
                             + bus(QStringLiteral("c"), sim.linkPath(), "3"));
        Monitor monitor;
        QVERIFY(monitor.start(config));
        {
            Subscriber sub(port);
            QTRY_VERIFY_WITH_TIMEOUT(!sub.on(QStringLiteral("site/c/3/state")).isEmpty(), 10000);
        }
        broker->stop();
        QTest::qWait(1500); // the monitor polls on meanwhile, and tries again
        broker = std::make_unique<Broker>(m_dir.path(), port);
        QVERIFY(broker->start());
        Subscriber sub(port);
        QTRY_COMPARE_WITH_TIMEOUT(sub.last(QStringLiteral("site/status")), QByteArray("online"),
                                  15000);
        QTRY_VERIFY_WITH_TIMEOUT(!sub.on(QStringLiteral("site/c/3/availability")).isEmpty(), 5000);
        QCOMPARE(sub.last(QStringLiteral("site/c/3/availability")), QByteArray("online"));
        QTRY_VERIFY(
            !sub.on(QStringLiteral("homeassistant/sensor/co2tool_c_3/co2/config")).isEmpty());
        const auto states = sub.on(QStringLiteral("site/c/3/state")).size();
        QTRY_VERIFY_WITH_TIMEOUT(sub.on(QStringLiteral("site/c/3/state")).size() > states + 2,
                                 5000);

        // kill -9: the broker speaks for the monitor.
        monitor.signal(SIGKILL);
        QTRY_COMPARE_WITH_TIMEOUT(sub.last(QStringLiteral("site/status")), QByteArray("offline"),
                                  10000);
    }

    // A login the broker refuses is an error at start; the right one connects. A password
    // file that others may read gets a warning.
    void login()
    {
        const QString passwords = m_dir.filePath(QStringLiteral("passwords"));
        QCOMPARE(QProcess::execute(QStringLiteral("mosquitto_passwd"),
                                   {QStringLiteral("-b"), QStringLiteral("-c"), passwords,
                                    QStringLiteral("building"), QStringLiteral("s3cret")}),
                 0);
        Broker broker(m_dir.path(), freePort(),
                      "allow_anonymous false\npassword_file " + passwords.toUtf8() + "\n");
        QVERIFY(broker.start());
        SimProcess sim(m_dir.path(), QStringLiteral("busD"),
                       {QStringLiteral("--station"), QStringLiteral("1")});
        QVERIFY(sim.start());
        const QString wrong = m_dir.filePath(QStringLiteral("wrong.pass"));
        writeFile(wrong, "nope\n");
        QFile::setPermissions(wrong, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const QString right = m_dir.filePath(QStringLiteral("right.pass"));
        writeFile(right, "s3cret\n");
        QFile::setPermissions(right, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                         | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        const auto config = [&](const QString &name, const QString &passwordFile) {
            return configFile(
                name, "[mqtt]\nbroker = mqtt://127.0.0.1:" + QByteArray::number(broker.port())
                          + "\nusername = building\npassword_file = " + passwordFile.toUtf8()
                          + "\n[metrics]\nlisten =\n"
                          + bus(QStringLiteral("d"), sim.linkPath(), "1"));
        };
        const CtlRun refused
            = CtlProcess::run({QStringLiteral("monitor"), QStringLiteral("--config"),
                               config(QStringLiteral("wrong.ini"), wrong)});
        QCOMPARE(refused.exitCode, 3);
        QVERIFY2(refused.err.contains("refused") && refused.err.contains("not authori"),
                 refused.err.constData());
        QVERIFY(!refused.err.contains("nope"));

        Subscriber sub(broker.port(), {QStringLiteral("-u"), QStringLiteral("building"),
                                       QStringLiteral("-P"), QStringLiteral("s3cret")});
        Monitor monitor;
        QVERIFY(monitor.start(config(QStringLiteral("right.ini"), right)));
        QTRY_COMPARE_WITH_TIMEOUT(sub.last(QStringLiteral("co2tool/status")), QByteArray("online"),
                                  10000);
        monitor.signal(SIGTERM);
        QVERIFY(monitor.process().waitForFinished(10000));
        const QByteArray err = monitor.process().readAllStandardError();
        QVERIFY2(err.contains("others may read the password file"), err.constData());
        QVERIFY(!err.contains("s3cret"));
    }

    // mqtts:// with a certificate authority the test makes; a broker whose certificate
    // another authority signed is refused at start.
    void tls()
    {
        const QString d = m_dir.filePath(QStringLiteral("tls"));
        QDir().mkpath(d);
        const auto openssl = [&](const QStringList &args) {
            QProcess p;
            p.setWorkingDirectory(d);
            p.setProcessChannelMode(QProcess::ForwardedChannels);
            p.start(QStringLiteral("openssl"), args);
            return p.waitForFinished(30000) && p.exitCode() == 0;
        };
        const QString subj = QStringLiteral("/CN=");
        for (const QString &ca : {QStringLiteral("ca"), QStringLiteral("other")}) {
            QVERIFY(openssl({QStringLiteral("req"), QStringLiteral("-x509"),
                             QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                             QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"),
                             QStringLiteral("-subj"), subj + ca + QStringLiteral(" test CA"),
                             QStringLiteral("-keyout"), ca + QStringLiteral(".key"),
                             QStringLiteral("-out"), ca + QStringLiteral(".pem")}));
        }
        writeFile(d + QStringLiteral("/san.ext"), "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
        QVERIFY(openssl({QStringLiteral("req"), QStringLiteral("-newkey"),
                         QStringLiteral("rsa:2048"), QStringLiteral("-nodes"),
                         QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                         QStringLiteral("-keyout"), QStringLiteral("server.key"),
                         QStringLiteral("-out"), QStringLiteral("server.csr")}));
        QVERIFY(openssl(
            {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
             QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
             QStringLiteral("-CAkey"), QStringLiteral("ca.key"), QStringLiteral("-CAcreateserial"),
             QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"),
             QStringLiteral("san.ext"), QStringLiteral("-out"), QStringLiteral("server.pem")}));
        const int tlsPort = freePort();
        Broker broker(m_dir.path(), freePort(),
                      "allow_anonymous true\nlistener " + QByteArray::number(tlsPort)
                          + " 127.0.0.1\ncafile " + (d + QStringLiteral("/ca.pem")).toUtf8()
                          + "\ncertfile " + (d + QStringLiteral("/server.pem")).toUtf8()
                          + "\nkeyfile " + (d + QStringLiteral("/server.key")).toUtf8() + "\n");
        QVERIFY(broker.start());
        QTRY_VERIFY(accepts(tlsPort));
        SimProcess sim(m_dir.path(), QStringLiteral("busE"),
                       {QStringLiteral("--station"), QStringLiteral("2")});
        QVERIFY(sim.start());
        const auto config = [&](const QString &name, const QString &ca) {
            return configFile(name,
                              "[mqtt]\nbroker = mqtts://127.0.0.1:" + QByteArray::number(tlsPort)
                                  + "\nca_file = " + ca.toUtf8() + "\n[metrics]\nlisten =\n"
                                  + bus(QStringLiteral("e"), sim.linkPath(), "2"));
        };
        const CtlRun refused = CtlProcess::run(
            {QStringLiteral("monitor"), QStringLiteral("--config"),
             config(QStringLiteral("other.ini"), d + QStringLiteral("/other.pem"))});
        QCOMPARE(refused.exitCode, 3);

        Subscriber sub(broker.port()); // on the plain listener
        Monitor monitor;
        QVERIFY(monitor.start(config(QStringLiteral("tls.ini"), d + QStringLiteral("/ca.pem"))));
        QTRY_COMPARE_WITH_TIMEOUT(sub.last(QStringLiteral("co2tool/status")), QByteArray("online"),
                                  10000);
        QTRY_VERIFY_WITH_TIMEOUT(!sub.on(QStringLiteral("co2tool/e/2/state")).isEmpty(), 10000);
        monitor.signal(SIGTERM);
        QVERIFY(monitor.process().waitForFinished(10000));
        QTRY_COMPARE_WITH_TIMEOUT(sub.last(QStringLiteral("co2tool/status")), QByteArray("offline"),
                                  5000);
    }

    // Buses behind the network: a Modbus TCP gateway, a transparent serial server (RTU over
    // TCP) and an RFC 2217 server, co2sim standing for each; one of them stops and comes back.
    void networkBuses()
    {
        Broker broker(m_dir.path(), freePort());
        QVERIFY(broker.start());
        SimProcess sim(m_dir.path(), QStringLiteral("busNet"),
                       {QStringLiteral("--station"), QStringLiteral("1-2")});
        sim.listen({QStringLiteral("tcp://127.0.0.1:0"), QStringLiteral("rtu+tcp://127.0.0.1:0"),
                    QStringLiteral("rfc2217://127.0.0.1:0")});
        QVERIFY(sim.start());
        const QString config
            = configFile(QStringLiteral("net.ini"),
                         "[mqtt]\nbroker = mqtt://127.0.0.1:" + QByteArray::number(broker.port())
                             + "\nclient_id = test-net\n[metrics]\nlisten =\n"
                             + bus(QStringLiteral("gw"), sim.listenAddress(0), "1")
                             + bus(QStringLiteral("raw"), sim.listenAddress(1), "2")
                             + bus(QStringLiteral("telnet"), sim.listenAddress(2), "1"));
        Subscriber sub(broker.port());
        Monitor monitor;
        QVERIFY(monitor.start(config));
        for (const QString &topic :
             {QStringLiteral("co2tool/gw/1/state"), QStringLiteral("co2tool/raw/2/state"),
              QStringLiteral("co2tool/telnet/1/state")})
            QTRY_VERIFY2_WITH_TIMEOUT(sub.on(topic).size() >= 2, qPrintable(topic), 15000);
        sim.stop();
        QTRY_COMPARE_WITH_TIMEOUT(sub.last(QStringLiteral("co2tool/gw/1/availability")),
                                  QByteArray("offline"), 15000);
        monitor.signal(SIGTERM);
        QVERIFY(monitor.process().waitForFinished(10000));
        QCOMPARE(monitor.process().exitCode(), 0);
    }

    // A wrong configuration: exit 2, the file, the line and the key; nothing started.
    void wrongConfiguration_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("said");
        const QByteArray bus = "[bus.a]\nport = COM1\nstations = 1\n";
        QTest::newRow("unknown key") << bus + "colour = red\n"
                                     << ":4: colour: not a key of [bus.a]";
        QTest::newRow("bad value") << bus + "timeout = 0\n"
                                   << ":4: timeout: wants 10-60000 ms";
        QTest::newRow("bad broker")
            << "[mqtt]\nbroker = http://x\n" + bus << ":2: broker: wants mqtt://";
        QTest::newRow("no stations") << QByteArray("[bus.a]\nport = COM1\n") << ":1: stations:";
        QTest::newRow("syntax") << bus + "just words\n"
                                << ":4: neither [section] nor key = value";
        QTest::newRow("password file missing")
            << "[mqtt]\nusername = u\npassword_file = /nonexistent/p\n" + bus
            << ": password_file: cannot read";
    }

    void wrongConfiguration()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, said);
        const QString path = configFile(
            QStringLiteral("wrong-%1.ini").arg(QTest::currentDataTag()).replace(u' ', u'-'), text);
        for (const bool check : {false, true}) {
            QStringList args{QStringLiteral("monitor"), QStringLiteral("--config"), path};
            if (check)
                args << QStringLiteral("--check");
            const CtlRun run = CtlProcess::run(args);
            QCOMPARE(run.exitCode, 2);
            QVERIFY2(QString::fromUtf8(run.err).contains(path + said), run.err.constData());
        }
    }

    void checkSaysWhatItWouldDo()
    {
        const QString path
            = configFile(QStringLiteral("check.ini"), "[bus.lab]\nport = COM5\nstations = 1-15\n");
        const CtlRun run = CtlProcess::run({QStringLiteral("monitor"), QStringLiteral("--config"),
                                            path, QStringLiteral("--check")});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains("bus lab: COM5 at 9600, stations 1,2,3"), run.out.constData());
        QVERIFY(run.out.contains("mqtt: mqtt://127.0.0.1:1883"));
    }
};

QTEST_GUILESS_MAIN(TestMonitorMqtt)
#include "tst_monitor_mqtt.moc"
