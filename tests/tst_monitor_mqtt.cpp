// co2ctl monitor against a real broker: mosquitto started by the test on a free loopback
// port, co2sim standing for the buses, mosquitto_sub as the subscriber (its lines say
// whether each message came retained), /metrics read over HTTP and checked by promtool.

#include "ctl_process.h"
#include "sim_process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

// Asks the system for a port by binding to port 0, then closes that listener on return, because
// the process under test has to bind the same number itself. Without a loopback port no test here
// can run, so a failure ends the whole program through qFatal.
int freePort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        qFatal("no free loopback port");
    return server.serverPort();
}

// Tells only that something takes TCP connections on the port, not that it speaks MQTT. The socket
// closes on return, so the listener sees a connection that comes and goes without a word.
bool accepts(int port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    return socket.waitForConnected(200);
}

// Opening with WriteOnly empties a file that is already there, so a second call with the same path
// replaces the content, which reload() relies on. The file is flushed and closed when f goes out
// of scope, before the caller starts a process that reads it.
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
    // The text in extra is written after the listener line, so options that belong to a listener
    // apply to it. An extra of one's own replaces the default whole: a test that still wants
    // clients without a login must repeat allow_anonymous, as tls() does.
    Broker(const QString &dir, int port, const QByteArray &extra = "allow_anonymous true\n")
        : m_dir(dir)
        , m_port(port)
        , m_extra(extra)
    {}
    // A failed QVERIFY leaves the test function at once, so the broker is ended here and does not
    // outlive the test that started it. After an explicit stop() this does nothing.
    ~Broker() { stop(); }

    // Returns true only once the port takes connections, so a caller can start its clients right
    // after. Failures are warned of and returned, for the caller's QVERIFY to report. The same
    // object may be started again after stop(), as ownLines() does; the configuration is then
    // written afresh.
    bool start()
    {
        // The port is part of the name, so two brokers in the one temporary folder do not
        // overwrite each other's configuration. A broker started again on the same port writes the
        // same file.
        const QString conf = m_dir + QStringLiteral("/mosquitto-%1.conf").arg(m_port);
        // As root, mosquitto would become the user mosquitto, who may not read the test's files.
        writeFile(conf, "user root\nlog_type error\nlog_type warning\nlistener "
                            + QByteArray::number(m_port) + " 127.0.0.1\n" + m_extra);
        // What mosquitto writes on stderr goes straight to the test's own stderr, so a complaint
        // about the configuration can be read in the test's log.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("mosquitto"), {QStringLiteral("-c"), conf});
        if (!m_process.waitForStarted(5000)) {
            qWarning("mosquitto did not start: %s", qPrintable(m_process.errorString()));
            return false;
        }
        // A started process does not listen yet. The port is tried up to 100 times with 50 ms
        // between, about 5 s in all when the refusals come at once, as they do on loopback.
        for (int i = 0; i < 100; ++i) {
            if (accepts(m_port))
                return true;
            QTest::qWait(50);
        }
        qWarning("mosquitto does not listen on %d", m_port);
        return false;
    }
    // Asks with SIGTERM first and kills after 5 s. The last wait matters after a kill: the port is
    // free for the next broker only when the process has really ended.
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

// One line of mosquitto_sub, taken apart by Subscriber::messages(). An empty payload is a message
// of its own kind: published retained, it removes what the broker kept for the topic.
struct Received
{
    // True for a message the broker had in store when the subscription was made. A message
    // published while the subscriber is connected arrives with the flag off, even if its sender
    // asked to have it retained, so only a late subscriber can prove retention.
    bool retained = false;
    QString topic;
    QByteArray payload;
};

// mosquitto_sub on every topic, each message a line: "RETAINED TOPIC PAYLOAD".
class Subscriber
{
public:
    // Returns once the process runs, which is before its subscription is in place; a test that
    // needs the very first live messages has to wait a little longer. The topic # leaves out the
    // broker's own $SYS topics, so the counts hold only what clients published. The extra
    // arguments carry a login.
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

    // Takes over whatever output has come and returns all messages since the start, in order of
    // arrival. It does not wait: the QTRY macros call it again and run the event loop in between.
    // The reference is to the member list, which grows with a later call, so copy it to keep a
    // fixed state.
    const QList<Received> &messages()
    {
        m_buffer += m_process.readAllStandardOutput();
        qsizetype end;
        // Only whole lines are taken. The start of a line whose end has not come yet stays in
        // m_buffer for the next call.
        while ((end = m_buffer.indexOf('\n')) >= 0) {
            const QByteArray line = m_buffer.left(end);
            m_buffer.remove(0, end + 1);
            // Split at the first two spaces only, so a payload may hold spaces but a topic may
            // not. For "1 co2tool/status online" a is 1 and b is 16: the topic is the 14
            // characters from 2 on, the payload starts at 17. Without a second space the rest is
            // the topic and the payload is empty.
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
    // Reads new output first, then copies the matching messages, oldest first. The topic is
    // compared whole; MQTT wildcards have no meaning here.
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
        // An empty result can mean no message yet or a last message with an empty payload. A test
        // for a cleared topic must therefore know by other means that something came on it before.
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
    // Its state folder (the list of the retained topics it announced) beside its file.
    bool start(const QString &config)
    {
        // The folder follows from the configuration's path, so a second monitor started with the
        // same file finds the list the first one left. The end of reload() depends on that.
        // Monitors whose files lie in the same folder share it.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("STATE_DIRECTORY"),
                   QFileInfo(config).absolutePath() + QStringLiteral("/state"));
        m_process.setProcessEnvironment(env);
        m_process.start(CtlProcess::program(),
                        {QStringLiteral("monitor"), QStringLiteral("--config"), config});
        // True says only that the process runs. Whether it read its configuration, connected or
        // polls has to be waited for through the broker, /metrics or err().
        return m_process.waitForStarted(5000);
    }
    // Reached with the child still running when a check failed or a test ends without a stop. The
    // kill gives the monitor no chance to say goodbye, so the broker publishes its last will if it
    // was connected.
    ~Monitor()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    QProcess &process() { return m_process; }
    // Call this only while the child runs: processId() is 0 otherwise, and kill() takes 0 to mean
    // the caller's whole process group, the test included.
    void signal(int sig) { ::kill(pid_t(m_process.processId()), sig); }
    // All it wrote on stderr so far.
    const QByteArray &err()
    {
        // What is read from the process is gone from it, so it is collected here and each call
        // returns the text from the start. That lets a test count how often a line was said.
        // Reading process() directly as well would take text away from this buffer.
        m_err += m_process.readAllStandardError();
        return m_err;
    }

private:
    QProcess m_process;
    QByteArray m_err;
};

// Returns the status line, headers and body together, or nothing when no connection is made within
// 2 s. Reading goes on until the server closes the connection or stays silent for 2 s, so no
// Content-Length has to be understood.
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
    // Takes what may have arrived together with the close, when waitForReadyRead() already answers
    // false.
    answer += socket.readAll();
    return answer;
}

} // namespace

// Each test sets up its own broker, simulated buses and configuration where it needs them, starts
// co2ctl as a child and judges it from outside: by messages, metrics, stderr and exit status. In
// the runs below status 2 stands for a mistake in the configuration and 3 for something refused,
// taken or not reached. Children are locals, so a failed check that leaves the function still ends
// them, the monitor before the broker it was started after.
class TestMonitorMqtt : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests of the class and removed at the end. File and bus link names must differ
    // between tests unless one is meant to replace another.
    QTemporaryDir m_dir;

    // Returns the full path, which co2ctl repeats in its messages and the tests compare. It serves
    // for the labels files too, whose path the callers ignore because the configuration names them
    // without a folder.
    QString configFile(const QString &name, const QByteArray &text)
    {
        const QString path = m_dir.filePath(name);
        writeFile(path, text);
        return path;
    }
    // The short interval and time-out without retries make a test see several rounds, or a silent
    // station, within a second or so. The text is six lines and ends inside its section, so a
    // caller may append further keys for the same bus, as reload() does with labels.
    static QByteArray bus(const QString &name, const QString &port, const QByteArray &stations)
    {
        return "[bus." + name.toUtf8() + "]\nport = " + port.toUtf8() + "\nstations = " + stations
               + "\ninterval = 300\ntimeout = 100\nretries = 0\n";
    }

private slots:
    // When this fails, Qt Test runs none of the test functions, which could not write their files
    // anyway.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // Two buses: configs, states, a bus that stops, Home Assistant's restart, a clean stop,
    // and the metrics as Prometheus reads them.
    void publishesAndServesMetrics()
    {
        // The broker and both buses are up before the monitor starts, so this test sees an
        // ordinary start. What happens when the broker is missing at first is the matter of
        // ownLines().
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
        // Three states of bus b are three rounds, which leaves bus a time for its own first ones.
        // The checks that follow look once, without waiting, and count on the configs having been
        // sent before the states.
        QTRY_VERIFY_WITH_TIMEOUT(sub.on(QStringLiteral("co2tool/b/5/state")).size() >= 3, 10000);
        for (const QString &node : {QStringLiteral("co2tool_a_1"), QStringLiteral("co2tool_a_2"),
                                    QStringLiteral("co2tool_b_5")}) {
            // When no config has come, last() gives an empty payload, which parses to an empty
            // object. The comparison then fails with an empty string in view instead of the test
            // crashing.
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
        // isDouble() wants a JSON number; a reading sent as a string in quotes would fail here.
        QVERIFY(state[QStringLiteral("co2_ppm")].isDouble());
        QVERIFY(state[QStringLiteral("humidity_rh")].isDouble());
        // The dot shows that the time carries fractions of a second. reload() needs them to
        // measure the gap between two states.
        QVERIFY(state[QStringLiteral("time")].toString().contains(QLatin1Char('.')));
        QCOMPARE(sub.last(QStringLiteral("co2tool/a/1/availability")), QByteArray("online"));

        // A late subscriber finds everything retained.
        {
            Subscriber late(broker.port());
            QTRY_VERIFY_WITH_TIMEOUT(!late.on(QStringLiteral("co2tool/a/1/state")).isEmpty(), 5000);
            QTRY_VERIFY(!late.on(QStringLiteral("homeassistant/sensor/co2tool_a_1/humidity/config"))
                             .isEmpty());
            // The first message on the topic is the one to look at: it comes from the broker's
            // store, while the states that follow are live and arrive without the flag.
            QVERIFY(late.on(QStringLiteral("co2tool/a/1/state")).first().retained);
            QVERIFY(late.on(QStringLiteral("homeassistant/sensor/co2tool_a_1/humidity/config"))
                        .first()
                        .retained);
            QVERIFY(late.on(QStringLiteral("co2tool/status")).first().retained);
        }

        // /metrics, as Prometheus's own checker reads it.
        const QByteArray answer = scrape(metricsPort);
        QVERIFY2(answer.startsWith("HTTP/1.1 200 OK\r\n"), answer.left(200).constData());
        // The body starts after the empty line, four bytes on from where the separator was found.
        // promtool must not be given the HTTP headers.
        const QByteArray body = answer.mid(answer.indexOf("\r\n\r\n") + 4);
        QVERIFY(body.contains("co2tool_up{bus=\"a\",station=\"1\"} 1\n"));
        QVERIFY(body.contains("co2tool_mqtt_connected 1\n"));
        QProcess promtool;
        // promtool may write its remarks on stderr, so both streams are read as one.
        promtool.setProcessChannelMode(QProcess::MergedChannels);
        promtool.start(QStringLiteral("promtool"),
                       {QStringLiteral("check"), QStringLiteral("metrics")});
        QVERIFY2(promtool.waitForStarted(5000), "promtool (Debian prometheus) is missing");
        promtool.write(body);
        // promtool reads the metrics from its standard input until the end of it. Without this
        // close it would wait for more, and the wait below would run out.
        promtool.closeWriteChannel();
        QVERIFY(promtool.waitForFinished(20000));
        const QByteArray said = promtool.readAll();
        // Exit status 0 is not enough: any remark fails the test too, and is shown as the reason.
        QVERIFY2(promtool.exitCode() == 0 && said.trimmed().isEmpty(), said.constData());

        // Bus a's line stops: its stations go offline, bus b goes on.
        simA.stop();
        QTRY_COMPARE_WITH_TIMEOUT(sub.last(QStringLiteral("co2tool/a/1/availability")),
                                  QByteArray("offline"), 10000);
        // Looked at once, without a wait: station 2 has to be offline by the time station 1 is, as
        // they share the line that went.
        QCOMPARE(sub.last(QStringLiteral("co2tool/a/2/availability")), QByteArray("offline"));
        // Counted now and compared with later counts, because the states from before the stop
        // would satisfy a fixed number. Three more prove that bus b is polled while bus a is down.
        const qsizetype statesOfB = sub.on(QStringLiteral("co2tool/b/5/state")).size();
        QTRY_VERIFY_WITH_TIMEOUT(
            sub.on(QStringLiteral("co2tool/b/5/state")).size() >= statesOfB + 3, 10000);
        QCOMPARE(sub.last(QStringLiteral("co2tool/b/5/availability")), QByteArray("online"));
        QVERIFY(scrape(metricsPort).contains("co2tool_bus_line_open{bus=\"a\"} 0\n"));

        // Its line back: the bus opens it again by itself and goes on.
        SimProcess simA2(m_dir.path(), QStringLiteral("busA"),
                         {QStringLiteral("--station"), QStringLiteral("1-2")});
        // Made with the same folder and name as the first simulator, because the monitor still has
        // that link's path in its configuration and is not told of any change.
        QVERIFY(simA2.start());
        QTRY_COMPARE_WITH_TIMEOUT(sub.last(QStringLiteral("co2tool/a/1/availability")),
                                  QByteArray("online"), 15000);

        // Home Assistant restarts: the configs again.
        const auto configsBefore
            = sub.on(QStringLiteral("homeassistant/sensor/co2tool_b_5/co2/config")).size();
        // Home Assistant announces itself on this topic when it starts. The message is sent
        // without the retain flag, as a passing event: it reaches the running monitor and leaves
        // nothing in the broker for later subscribers.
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
        // A broker throws the last will away when a client disconnects properly, so after such a
        // disconnect this message can only be one the monitor published itself.
        QTRY_COMPARE_WITH_TIMEOUT(sub.last(QStringLiteral("co2tool/status")), QByteArray("offline"),
                                  5000);
    }

    // The broker away and back: the monitor reconnects and sends its status and the latest
    // states again (a broker without its store lost them); killed, it leaves the last will.
    void brokerAwayAndBack()
    {
        // Kept for the whole test: the second broker has to listen where the monitor's
        // configuration says the first one was.
        const int port = freePort();
        auto broker = std::make_unique<Broker>(m_dir.path(), port);
        QVERIFY(broker->start());
        SimProcess sim(m_dir.path(), QStringLiteral("busC"),
                       {QStringLiteral("--station"), QStringLiteral("3")});
        QVERIFY(sim.start());
        // The reconnect_max of 2000 ms is what the 4 s wait further down is measured against. The
        // prefix site moves the monitor's own topics, while the config topics stay under
        // homeassistant/.
        const QString config
            = configFile(QStringLiteral("back.ini"),
                         "[mqtt]\nbroker = mqtt://127.0.0.1:" + QByteArray::number(port)
                             + "\nclient_id = test-back\ntopic_prefix = site\nreconnect_max = 2000\n"
                               "[metrics]\nlisten =\n"
                             + bus(QStringLiteral("c"), sim.linkPath(), "3"));
        Monitor monitor;
        QVERIFY(monitor.start(config));
        {
            // Shows that the first connection worked before it is taken away. The subscriber ends
            // with this block, so the one made later starts with an empty list and cannot mistake
            // old messages for new ones.
            Subscriber sub(port);
            QTRY_VERIFY_WITH_TIMEOUT(!sub.on(QStringLiteral("site/c/3/state")).isEmpty(), 10000);
        }
        broker->stop();
        // The monitor polls on meanwhile, and tries again at pauses that grow to 2 s here
        // (10 s by default) rather than a minute: a broker's restart costs seconds.
        QTest::qWait(8000);
        // A new broker with an empty store: whatever a subscriber gets from it was sent after the
        // monitor came back.
        broker = std::make_unique<Broker>(m_dir.path(), port);
        QVERIFY(broker->start());
        Subscriber sub(port);
        // Twice the longest pause of 2 s. Pauses that went on growing past reconnect_max during
        // the 8 s outage could miss this limit. It does not matter whether the subscriber or the
        // monitor connects first, as the status is retained.
        QTRY_COMPARE_WITH_TIMEOUT(sub.last(QStringLiteral("site/status")), QByteArray("online"),
                                  4000);
        QTRY_VERIFY_WITH_TIMEOUT(!sub.on(QStringLiteral("site/c/3/availability")).isEmpty(), 5000);
        QCOMPARE(sub.last(QStringLiteral("site/c/3/availability")), QByteArray("online"));
        QTRY_VERIFY(
            !sub.on(QStringLiteral("homeassistant/sensor/co2tool_c_3/co2/config")).isEmpty());
        // The states kept from before could account for some of the messages, so the check wants
        // at least three more than there are now: polling and publishing both go on.
        const auto states = sub.on(QStringLiteral("site/c/3/state")).size();
        QTRY_VERIFY_WITH_TIMEOUT(sub.on(QStringLiteral("site/c/3/state")).size() > states + 2,
                                 5000);

        // kill -9: the broker speaks for the monitor.
        monitor.signal(SIGKILL);
        // SIGKILL cannot be caught, so the monitor sends nothing. The system closes its
        // connection, and the broker publishes the will that was left with it when the monitor
        // connected.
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
        // This extra takes the place of the default that lets everyone in, so the broker accepts
        // only the user made above. The test's own subscriber needs the login as well.
        Broker broker(m_dir.path(), freePort(),
                      "allow_anonymous false\npassword_file " + passwords.toUtf8() + "\n");
        QVERIFY(broker.start());
        SimProcess sim(m_dir.path(), QStringLiteral("busD"),
                       {QStringLiteral("--station"), QStringLiteral("1")});
        QVERIFY(sim.start());
        const QString wrong = m_dir.filePath(QStringLiteral("wrong.pass"));
        writeFile(wrong, "nope\n");
        // Readable by its owner alone, so the run with the wrong password has nothing to say about
        // permissions. The right password's file is opened to others on purpose, for the warning
        // checked at the end.
        QFile::setPermissions(wrong, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const QString right = m_dir.filePath(QStringLiteral("right.pass"));
        writeFile(right, "s3cret\n");
        QFile::setPermissions(right, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                         | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        // Both files differ only in the password file they name, so the two outcomes can come from
        // nothing but the password.
        const auto config = [&](const QString &name, const QString &passwordFile) {
            return configFile(
                name, "[mqtt]\nbroker = mqtt://127.0.0.1:" + QByteArray::number(broker.port())
                          + "\nusername = building\npassword_file = " + passwordFile.toUtf8()
                          + "\n[metrics]\nlisten =\n"
                          + bus(QStringLiteral("d"), sim.linkPath(), "1"));
        };
        // This waits for co2ctl to end by itself. A refused login has to end the monitor at the
        // start; one that kept trying would never come to an exit status of its own.
        const CtlRun refused
            = CtlProcess::run({QStringLiteral("monitor"), QStringLiteral("--config"),
                               config(QStringLiteral("wrong.ini"), wrong)});
        QCOMPARE(refused.exitCode, 3);
        // The words are cut short so that both spellings, authorised and authorized, match.
        QVERIFY2(refused.err.contains("refused") && refused.err.contains("not authori"),
                 refused.err.constData());
        // Said once, by the monitor, not again by the library's logging category.
        QCOMPARE(refused.err.count("refused"), 1);
        QVERIFY(!refused.err.contains("co2.mqtt"));
        // The password from the file must not show up in the message, not even when it is the
        // wrong one.
        QVERIFY(!refused.err.contains("nope"));

        Subscriber sub(broker.port(), {QStringLiteral("-u"), QStringLiteral("building"),
                                       QStringLiteral("-P"), QStringLiteral("s3cret")});
        Monitor monitor;
        QVERIFY(monitor.start(config(QStringLiteral("right.ini"), right)));
        QTRY_COMPARE_WITH_TIMEOUT(sub.last(QStringLiteral("co2tool/status")), QByteArray("online"),
                                  10000);
        monitor.signal(SIGTERM);
        QVERIFY(monitor.process().waitForFinished(10000));
        // Read straight from the process and not through err(), which works because err() was not
        // called on this monitor before: the whole output is still there.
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
        // Runs in the tls folder, so the calls can use bare file names. It gives true only when
        // openssl ended within 30 s with status 0; a program that is missing gives false as well.
        // Its output goes to the test's log.
        const auto openssl = [&](const QStringList &args) {
            QProcess p;
            p.setWorkingDirectory(d);
            p.setProcessChannelMode(QProcess::ForwardedChannels);
            p.start(QStringLiteral("openssl"), args);
            return p.waitForFinished(30000) && p.exitCode() == 0;
        };
        const QString subj = QStringLiteral("/CN=");
        // Two authorities made alike. The one named ca signs the server's certificate below; other
        // signs nothing and serves as the authority that does not fit.
        for (const QString &ca : {QStringLiteral("ca"), QStringLiteral("other")}) {
            QVERIFY(openssl({QStringLiteral("req"), QStringLiteral("-x509"),
                             QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                             QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"),
                             QStringLiteral("-subj"), subj + ca + QStringLiteral(" test CA"),
                             QStringLiteral("-keyout"), ca + QStringLiteral(".key"),
                             QStringLiteral("-out"), ca + QStringLiteral(".pem")}));
        }
        // The monitor connects to an IP address, and certificate checks look for it among the
        // alternative names. They are given in a file at the signing step, because openssl x509
        // does not by default take over extensions from the request.
        writeFile(d + QStringLiteral("/san.ext"), "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
        QVERIFY(openssl({QStringLiteral("req"), QStringLiteral("-newkey"),
                         QStringLiteral("rsa:2048"), QStringLiteral("-nodes"),
                         QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                         QStringLiteral("-keyout"), QStringLiteral("server.key"),
                         QStringLiteral("-out"), QStringLiteral("server.csr")}));
        // Signs the request with ca.key, so the certificate can be verified with ca.pem and not
        // with other.pem.
        QVERIFY(openssl(
            {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
             QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
             QStringLiteral("-CAkey"), QStringLiteral("ca.key"), QStringLiteral("-CAcreateserial"),
             QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"),
             QStringLiteral("san.ext"), QStringLiteral("-out"), QStringLiteral("server.pem")}));
        const int tlsPort = freePort();
        // Two listeners in one broker: the plain one that Broker writes itself, for the test's
        // subscriber, and a second for TLS. The certificate options stand after the second
        // listener line and so apply to that one only.
        Broker broker(m_dir.path(), freePort(),
                      "allow_anonymous true\nlistener " + QByteArray::number(tlsPort)
                          + " 127.0.0.1\ncafile " + (d + QStringLiteral("/ca.pem")).toUtf8()
                          + "\ncertfile " + (d + QStringLiteral("/server.pem")).toUtf8()
                          + "\nkeyfile " + (d + QStringLiteral("/server.key")).toUtf8() + "\n");
        QVERIFY(broker.start());
        // Broker::start() waited for the plain port alone, so the TLS port is waited for
        // separately. Otherwise a monitor started too early could fail for the wrong reason.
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
        // The broker and its certificate are the same as in the good case; only the authority the
        // monitor is told to trust differs.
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
        // Port 0 lets each listener pick a free port. The real addresses are asked for after
        // start(), by the index of the entry here: 0 is the gateway, 1 the raw serial server, 2
        // the RFC 2217 one.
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
        // Two states for each kind of connection: the second shows that the line still works after
        // its first exchange. The topic goes into the failure message, because the three share one
        // line of code.
        for (const QString &topic :
             {QStringLiteral("co2tool/gw/1/state"), QStringLiteral("co2tool/raw/2/state"),
              QStringLiteral("co2tool/telnet/1/state")})
            QTRY_VERIFY2_WITH_TIMEOUT(sub.on(topic).size() >= 2, qPrintable(topic), 15000);
        // All three listeners go with the simulator. The bus behind the gateway stands for them in
        // the check that follows.
        sim.stop();
        QTRY_COMPARE_WITH_TIMEOUT(sub.last(QStringLiteral("co2tool/gw/1/availability")),
                                  QByteArray("offline"), 15000);
        monitor.signal(SIGTERM);
        QVERIFY(monitor.process().waitForFinished(10000));
        QCOMPARE(monitor.process().exitCode(), 0);
    }

    // Two monitors on one machine and one broker, each with its own file: their default
    // client ids differ, so neither knocks the other off the broker. Two that share a client
    // id given by hand are told why the broker keeps closing their connections, and --check
    // warns of it beforehand.
    void twoMonitorsOnOneBroker()
    {
        Broker broker(m_dir.path(), freePort());
        QVERIFY(broker.start());
        // A folder of their own, because the check below warns about a neighbouring file that it
        // was not given. The configurations of the other tests must stay out of that comparison.
        const QString dir = m_dir.filePath(QStringLiteral("two-monitors"));
        QVERIFY(QDir().mkpath(dir));
        // The clientId argument is a whole line with its line break, or empty to leave the key out
        // and get the default. The bus on /dev/null only makes the file complete; this test is
        // about the connections to the broker.
        const auto file = [&](const QString &name, const QByteArray &prefix,
                              const QByteArray &clientId) {
            const QString path = dir + QLatin1Char('/') + name;
            writeFile(path, "[mqtt]\nbroker = mqtt://127.0.0.1:" + QByteArray::number(broker.port())
                                + "\ntopic_prefix = " + prefix + "\n" + clientId
                                + "[metrics]\nlisten =\n[bus.x]\nport = /dev/null\nstations = 1\n");
            return path;
        };
        Subscriber sub(broker.port());
        {
            Monitor north;
            Monitor south;
            QVERIFY(north.start(file(QStringLiteral("north.ini"), "north", {})));
            QVERIFY(south.start(file(QStringLiteral("south.ini"), "south", {})));
            QTRY_VERIFY_WITH_TIMEOUT(!sub.on(QStringLiteral("north/status")).isEmpty()
                                         && !sub.on(QStringLiteral("south/status")).isEmpty(),
                                     10000);
            // Time for a quarrel to show. With equal client ids each new connection would close
            // the other, and each return would publish the status again, so one message apiece
            // after 5 s means that neither was disturbed.
            QTest::qWait(5000);
            QCOMPARE(sub.on(QStringLiteral("north/status")).size(), 1);
            QCOMPARE(sub.on(QStringLiteral("south/status")).size(), 1);
            QVERIFY2(!north.err().contains("lost the broker"), north.err().constData());
            QVERIFY2(!south.err().contains("lost the broker"), south.err().constData());
        }

        // Both files get this line as their fourth, after [mqtt], broker and topic_prefix, which
        // is the :4: in the expected warning. West.ini is not on the command line: --check has to
        // find it beside east.ini.
        const QByteArray same = "client_id = gateway\n";
        const QString east = file(QStringLiteral("east.ini"), "east", same);
        const QString west = file(QStringLiteral("west.ini"), "west", same);
        const CtlRun check = CtlProcess::run({QStringLiteral("monitor"), QStringLiteral("--config"),
                                              east, QStringLiteral("--check")});
        // A shared client id is a warning and leaves the exit status at 0, unlike the mistakes
        // that end with 2.
        QCOMPARE(check.exitCode, 0);
        QVERIFY2(check.err.contains("co2ctl: monitor: warning: " + east.toUtf8()
                                    + ":4: client_id: west.ini gives the broker the same client "
                                      "id, \"gateway\""),
                 check.err.constData());
        Monitor a;
        Monitor b;
        QVERIFY(a.start(east));
        QVERIFY(b.start(west));
        // MQTT makes a broker close the older connection when a client with the same id arrives.
        // Which of the two monitors notices the pattern first depends on timing, so either may say
        // it.
        QTRY_VERIFY_WITH_TIMEOUT(a.err().contains("another client may use the same client id")
                                     || b.err().contains("another client may use the same client id"),
                                 20000);
        // Said once, not a line a second.
        QVERIFY(a.err().count("lost the broker") <= 1);
        QVERIFY(b.err().count("lost the broker") <= 1);
    }

    // At the start the broker hears the monitor's status first, then the configs, then the
    // states, each once: a reading that comes while the connection is being made waits.
    void startsWithItsStatus()
    {
        Broker broker(m_dir.path(), freePort());
        QVERIFY(broker.start());
        SimProcess simA(m_dir.path(), QStringLiteral("busOrderA"),
                        {QStringLiteral("--station"), QStringLiteral("1-4")});
        SimProcess simB(m_dir.path(), QStringLiteral("busOrderB"),
                        {QStringLiteral("--station"), QStringLiteral("1-4")});
        // More buses, more replies that may come while the connection is being made.
        simB.listen({QStringLiteral("rtu+tcp://127.0.0.1:0"), QStringLiteral("rtu+tcp://127.0.0.1:0"),
                     QStringLiteral("rtu+tcp://127.0.0.1:0")});
        QVERIFY(simA.start());
        QVERIFY(simB.start());
        QByteArray buses;
        // Five ways to the buses, named a to e in this order by the loop below. Two are serial
        // links and three are TCP listeners of the second simulator.
        const QStringList ports{simA.linkPath(), simB.linkPath(), simB.listenAddress(0),
                                simB.listenAddress(1), simB.listenAddress(2)};
        // Written out here and not taken from bus(), for the shorter interval of 100 ms: the
        // sooner readings come, the harder it is to keep them behind the status and the configs.
        for (qsizetype i = 0; i < ports.size(); ++i)
            buses += "[bus." + QByteArray(1, char('a' + i)) + "]\nport = " + ports[i].toUtf8()
                     + "\nstations = 1-4\ninterval = 100\ntimeout = 100\nretries = 0\n";
        const QString config = configFile(
            QStringLiteral("order.ini"),
            "[mqtt]\nbroker = mqtt://127.0.0.1:" + QByteArray::number(broker.port())
                + "\ntopic_prefix = order\n[metrics]\nlisten =\n" + buses);
        Subscriber sub(broker.port());
        // The order can only be judged live. A subscriber that came late would be handed the
        // retained messages in the broker's order, and one state per topic however many had been
        // sent.
        QTest::qWait(300); // subscribed before the monitor starts
        Monitor monitor;
        QVERIFY(monitor.start(config));
        // Waits for a state of each of the 20 stations, so that the walk below sees every
        // station's start and not only that of the quickest bus.
        for (const char *bus : {"a", "b", "c", "d", "e"}) {
            for (int station = 1; station <= 4; ++station)
                QTRY_VERIFY_WITH_TIMEOUT(
                    !sub.on(QStringLiteral("order/%1/%2/state").arg(QLatin1String(bus)).arg(station))
                         .isEmpty(),
                    10000);
        }
        // A copy, taken once: more states arrive all the time, and the checks have to run over one
        // fixed list.
        const QList<Received> all = sub.messages();
        QVERIFY(!all.isEmpty());
        QCOMPARE(all.first().topic, QStringLiteral("order/status"));
        QCOMPARE(all.first().payload, QByteArray("online"));
        QSet<QString> configs;
        QSet<QString> stated;
        // Walks the messages in order of arrival. A config is checked against the states seen so
        // far, so one that came after a state of its station is caught, as is one sent twice.
        for (const Received &r : all) {
            if (r.topic.endsWith(QLatin1String("/config"))) {
                QVERIFY2(!configs.contains(r.topic), qPrintable(r.topic + " came twice"));
                configs.insert(r.topic);
                // co2tool_a_1 -> order/a/1/state: no state before its station's configs.
                const QString node = r.topic.section(QLatin1Char('/'), 2, 2);
                // section() counts from 0. In homeassistant/sensor/co2tool_a_1/co2/config field 2
                // is the node, and in the node, split at the underscores, field 1 is the bus and
                // field 2 the station. This works as long as a bus name holds no underscore.
                const QString state = QStringLiteral("order/%1/%2/state")
                                          .arg(node.section(QLatin1Char('_'), 1, 1),
                                               node.section(QLatin1Char('_'), 2, 2));
                QVERIFY2(!stated.contains(state), qPrintable(r.topic + " after its state"));
            } else if (r.topic.endsWith(QLatin1String("/state"))) {
                stated.insert(r.topic);
            }
        }
        // Five buses of four stations make 20, each with four configs: CO2, temperature, humidity
        // and illuminance. That is 80 different topics.
        QCOMPARE(configs.size(), 20 * 4);
        QCOMPARE(sub.on(QStringLiteral("order/status")).size(), 1);
    }

    // Every mistake of a file in one run, each said once with its line, and no warning
    // about a port that a mistake has left out.
    void everyMistakeInOneRun()
    {
        const QString path = configFile(QStringLiteral("dup.ini"),
                                        "[bus.gw]\nport = tcp:/127.0.0.1:15502\nstations = 1\n"
                                        "[bus.none]\nstations = 2\n"
                                        "[bus.north]\nport = /dev/null\nstations = 1-3\n"
                                        "[bus.south]\nport = /dev/null\nstations = 4-6\n");
        const CtlRun run = CtlProcess::run({QStringLiteral("monitor"), QStringLiteral("--config"),
                                            path, QStringLiteral("--check")});
        QCOMPARE(run.exitCode, 2);
        const QByteArray p = path.toUtf8();
        QVERIFY2(run.err.contains(p + ":2: port: bad port address 'tcp:/127.0.0.1:15502'"),
                 run.err.constData());
        QVERIFY(run.err.contains(p + ":4: port: [bus.none] names no port"));
        QVERIFY(run.err.contains(p + ":10: port: [bus.south] and [bus.north] (line 6) are on one "
                                     "port, /dev/null"));
        QVERIFY2(!run.err.contains("stands for no device") && !run.err.contains(":0:"),
                 run.err.constData());
        // Three mistakes, three lines: nothing repeated, no summary added.
        QCOMPARE(run.errLines().size(), 3);
    }

    // A wrong configuration: exit 2, the file, the line and the key; nothing started.
    void wrongConfiguration_data()
    {
        // Each row is a configuration and the text that must follow the file's path directly in
        // the message. That is why the expected texts begin with a colon, and with a line number
        // where there is one.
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
        // The expected text has no line number after the path, unlike the others, because the
        // match starts right behind the file's name.
        QTest::newRow("password file missing")
            << "[mqtt]\nusername = u\npassword_file = /nonexistent/p\n" + bus
            << ": password_file: cannot read";
    }

    void wrongConfiguration()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, said);
        // Each row gets its own file, named after its tag with the spaces replaced: "bad value"
        // becomes wrong-bad-value.ini.
        const QString path = configFile(
            QStringLiteral("wrong-%1.ini").arg(QTest::currentDataTag()).replace(u' ', u'-'), text);
        // Run as a monitor and with --check: both have to refuse the file in the same words and
        // with the same status. Without --check this also shows that the monitor ends instead of
        // starting with part of the file.
        for (const bool check : {false, true}) {
            QStringList args{QStringLiteral("monitor"), QStringLiteral("--config"), path};
            if (check)
                args << QStringLiteral("--check");
            const CtlRun run = CtlProcess::run(args);
            QCOMPARE(run.exitCode, 2);
            QVERIFY2(QString::fromUtf8(run.err).contains(path + said), run.err.constData());
        }
    }

    // --check: a line for the broker, the endpoint and each bus; the rate only where this end
    // sets it; a serial device that is not there is a warning (an adapter may be plugged in
    // later), not a mistake.
    void checkSaysWhatItWouldDo()
    {
        const QString path = configFile(
            QStringLiteral("check.ini"),
            "[bus.lab]\nport = COM5\nstations = 1-15\n"
            "[bus.gw]\nport = tcp://127.0.0.1:1502\nstations = 3\nretries = 2\n"
            "[bus.later]\nport = /dev/serial/by-id/usb-co2tool-test-absent-if00-port0\n"
            "stations = 1\n");
        const CtlRun run = CtlProcess::run({QStringLiteral("monitor"), QStringLiteral("--config"),
                                            path, QStringLiteral("--check")});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains("bus lab: COM5 (/dev/ttyUSB0) at 9600, stations 1,2,3"),
                 run.out.constData());
        QVERIFY(run.out.contains("time-out 300 ms, 1 retry\n"));
        // No "at 9600" for the gateway, whose serial rate is not set from this end. With two
        // retries the word is in the plural, against "1 retry" above.
        QVERIFY2(run.out.contains("bus gw: tcp://127.0.0.1:1502, stations 3, a round every "
                                  "10000 ms, time-out 300 ms, 2 retries\n"),
                 run.out.constData());
        QVERIFY(run.out.contains("mqtt: mqtt://127.0.0.1:1883"));
        // The warning goes to stderr with file and line like a mistake, while the exit status
        // checked above stays 0.
        QVERIFY2(
            run.err.contains("co2ctl: monitor: warning: " + path.toUtf8()
                             + ":9: port: /dev/serial/by-id/usb-co2tool-test-absent-if00-port0 "
                               "is not there now"),
            run.err.constData());
    }

    // Two buses on one port: refused at --check, naming both sections.
    void checkRefusesTwoBusesOnOnePort()
    {
        const QString path = configFile(QStringLiteral("shared.ini"),
                                        "[bus.north]\nport = COM5\nstations = 1-3\n"
                                        "[bus.south]\nport = COM5\nstations = 4-6\n");
        const CtlRun run = CtlProcess::run({QStringLiteral("monitor"), QStringLiteral("--config"),
                                            path, QStringLiteral("--check")});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(path.toUtf8()
                                  + ":5: port: [bus.south] and [bus.north] (line 1) are on one "
                                    "port, COM5"),
                 run.err.constData());
    }

    // A labels file's mistake is said with the file's line, under the key that names it.
    void checkReadsTheRooms()
    {
        configFile(QStringLiteral("bad-rooms.csv"), "station,label\n1,Room 1\n300,Room 3\n");
        const QString path
            = configFile(QStringLiteral("rooms-bad.ini"), "[bus.a]\nport = COM5\nstations = 1-3\n"
                                                          "labels = bad-rooms.csv\n");
        const CtlRun run = CtlProcess::run({QStringLiteral("monitor"), QStringLiteral("--config"),
                                            path, QStringLiteral("--check")});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(path.toUtf8() + ":4: labels: ")
                     && run.err.contains("bad-rooms.csv line 3: station \"300\" is not 1-247"),
                 run.err.constData());

        // Stations 1 and 2 are polled and named, station 3 is polled without a name, and 9 is
        // named but not polled. So two of the bus's stations get rooms, and 9 earns a warning that
        // leaves the status at 0.
        configFile(QStringLiteral("rooms.csv"),
                   "station,label\n1,Room 2.01 reception\n2,Room 2.02\n9,Store\n");
        const QString good
            = configFile(QStringLiteral("rooms-good.ini"), "[bus.a]\nport = COM5\nstations = 1-3\n"
                                                           "labels = rooms.csv\n");
        const CtlRun ok = CtlProcess::run({QStringLiteral("monitor"), QStringLiteral("--config"),
                                           good, QStringLiteral("--check")});
        QCOMPARE(ok.exitCode, 0);
        QVERIFY2(ok.out.contains("rooms from rooms.csv (2 of its stations)"), ok.out.constData());
        QVERIFY2(ok.err.contains("rooms.csv names station 9, which [bus.a] does not poll"),
                 ok.err.constData());
    }

    // --check --probe: the broker and each bus reached, each station read once, nothing
    // published; what is not reached is said, with exit status 3.
    void probe()
    {
        Broker broker(m_dir.path(), freePort());
        QVERIFY(broker.start());
        SimProcess sim(m_dir.path(), QStringLiteral("busProbe"),
                       {QStringLiteral("--station"), QStringLiteral("1-2")});
        QVERIFY(sim.start());
        // Nothing listens on this port. It stands for the missing gateway in both runs, and in the
        // second run for the missing broker too.
        const int closedPort = freePort();
        // Each run writes its file with a fresh metrics port. The bus is asked for stations 1-3
        // while the simulator has only 1-2, so a reachable line with one silent station is part of
        // the picture.
        const auto run = [&](const QString &name, int brokerPort) {
            return CtlProcess::run(
                {QStringLiteral("monitor"), QStringLiteral("--config"),
                 configFile(name,
                            "[mqtt]\nbroker = mqtt://127.0.0.1:" + QByteArray::number(brokerPort)
                                + "\nclient_id = test-probe\n[metrics]\nlisten = 127.0.0.1:"
                                + QByteArray::number(freePort()) + "\n"
                                + bus(QStringLiteral("a"), sim.linkPath(), "1-3")
                                + "[bus.gone]\nport = tcp://127.0.0.1:"
                                + QByteArray::number(closedPort) + "\nstations = 1\n"),
                 QStringLiteral("--check"), QStringLiteral("--probe")});
        };
        Subscriber sub(broker.port());
        const CtlRun reached = run(QStringLiteral("probe.ini"), broker.port());
        QCOMPARE(reached.exitCode, 3); // the gateway of bus gone is not there
        QVERIFY2(
            reached.out.contains("probe mqtt: mqtt://127.0.0.1:" + QByteArray::number(broker.port())
                                 + ": connected, login accepted; nothing published\n"),
            reached.out.constData());
        // Stations are summed up as ranges: the two that answered and the one that did not, in one
        // line for the bus.
        QVERIFY2(reached.out.contains("probe bus a: " + sim.linkPath().toUtf8()
                                      + " at 9600: open; answered 1-2, silent 3\n"),
                 reached.out.constData());
        QVERIFY2(reached.out.contains("probe bus gone: tcp://127.0.0.1:"
                                      + QByteArray::number(closedPort) + ": cannot open: "),
                 reached.out.constData());
        QVERIFY(reached.out.contains(": free to listen on\n"));
        // Nothing published: a marker sent after the probe is the first message there is.
        QCOMPARE(QProcess::execute(QStringLiteral("mosquitto_pub"),
                                   {QStringLiteral("-h"), QStringLiteral("127.0.0.1"),
                                    QStringLiteral("-p"), QString::number(broker.port()),
                                    QStringLiteral("-t"), QStringLiteral("marker"),
                                    QStringLiteral("-m"), QStringLiteral("after the probe")}),
                 0);
        QTRY_VERIFY_WITH_TIMEOUT(!sub.on(QStringLiteral("marker")).isEmpty(), 5000);
        // The subscriber listens to all topics from before the probe. A status, config or state
        // sent by the probe would stand in this list next to the marker.
        QCOMPARE(sub.messages().size(), 1);

        // The same file but for the broker's port. Now the broker is among the things that are not
        // reached, and its line must say so.
        const CtlRun unreached = run(QStringLiteral("probe-away.ini"), closedPort);
        QCOMPARE(unreached.exitCode, 3);
        QVERIFY2(unreached.out.contains("probe mqtt: mqtt://127.0.0.1:"
                                        + QByteArray::number(closedPort) + ": not reached: "),
                 unreached.out.constData());
    }

    // --check --probe beside a monitor that runs with the same file: the monitor is named as
    // the holder of its port and of a serial server's one client slot, with how to stop it,
    // and no module is blamed.
    void probeBesideARunningMonitor()
    {
        Broker broker(m_dir.path(), freePort());
        QVERIFY(broker.start());
        // With --one-client the simulated serial server serves a single connection at a time. The
        // running monitor takes it, and the probe finds it occupied.
        SimProcess sim(m_dir.path(), QStringLiteral("busBeside"),
                       {QStringLiteral("--station"), QStringLiteral("1"),
                        QStringLiteral("--one-client")});
        sim.listen({QStringLiteral("rtu+tcp://127.0.0.1:0")});
        QVERIFY(sim.start());
        const QString config = configFile(
            QStringLiteral("beside.ini"),
            "[mqtt]\nbroker = mqtt://127.0.0.1:" + QByteArray::number(broker.port())
                + "\ntopic_prefix = beside\n[metrics]\nlisten = 127.0.0.1:"
                + QByteArray::number(freePort()) + "\n"
                + bus(QStringLiteral("a"), sim.linkPath(), "1")
                + bus(QStringLiteral("srv"), sim.listenAddress(0), "1"));
        Subscriber sub(broker.port());
        Monitor monitor;
        QVERIFY(monitor.start(config));
        // A state from each bus proves that the monitor holds the serial link and the server's
        // only slot. A probe started sooner might get there first and report something else.
        QTRY_VERIFY_WITH_TIMEOUT(!sub.on(QStringLiteral("beside/a/1/state")).isEmpty()
                                     && !sub.on(QStringLiteral("beside/srv/1/state")).isEmpty(),
                                 10000);
        const CtlRun run = CtlProcess::run({QStringLiteral("monitor"), QStringLiteral("--config"),
                                            config, QStringLiteral("--check"),
                                            QStringLiteral("--probe")});
        QCOMPARE(run.exitCode, 3);
        // The metrics port is taken, but by a co2tool monitor that answers on it. The probe has to
        // tell that from a stranger on the port.
        QVERIFY2(run.out.contains(": a monitor answers there (co2tool "), run.out.constData());
        // The process number is compared with that of the monitor started above, so the message
        // must name the real holder and not just say that the line is busy.
        QVERIFY2(run.out.contains("probe bus a: " + sim.linkPath().toUtf8()
                                  + " at 9600: cannot open: held by the running monitor (co2ctl, "
                                    "process "
                                  + QByteArray::number(monitor.process().processId())
                                  + "): stop it before probing (systemctl stop co2tool-monitor)"),
                 run.out.constData());
        QVERIFY2(run.out.contains("probe bus srv: " + sim.listenAddress(0).toUtf8() + ": ")
                     && run.out.contains("its one client slot is taken by the running monitor"),
                 run.out.constData());
        // A station that could not be asked must not be called silent, which would send the reader
        // looking for a fault in the module.
        QVERIFY2(!run.out.contains("silent"), run.out.constData());
        monitor.signal(SIGTERM);
        QVERIFY(monitor.process().waitForFinished(10000));
    }

    // SIGHUP: a bus whose polling did not change goes on, a removed one stops and its
    // stations go offline, a new one starts, rooms are picked up; a configuration with a
    // mistake is refused with its file, line and key, and the monitor goes on as it was.
    void reload()
    {
        Broker broker(m_dir.path(), freePort());
        QVERIFY(broker.start());
        SimProcess simA(m_dir.path(), QStringLiteral("busRA"),
                        {QStringLiteral("--station"), QStringLiteral("1")});
        SimProcess simB(m_dir.path(), QStringLiteral("busRB"),
                        {QStringLiteral("--station"), QStringLiteral("2")});
        SimProcess simC(m_dir.path(), QStringLiteral("busRC"),
                        {QStringLiteral("--station"), QStringLiteral("3")});
        QVERIFY(simA.start());
        QVERIFY(simB.start());
        QVERIFY(simC.start());
        const int metricsPort = freePort();
        // Five lines, the same in the first three versions of the file, so that a reload there
        // changes buses and nothing about the broker or the endpoint.
        const QByteArray head
            = "[mqtt]\nbroker = mqtt://127.0.0.1:" + QByteArray::number(broker.port())
              + "\nclient_id = test-reload\n[metrics]\nlisten = 127.0.0.1:"
              + QByteArray::number(metricsPort) + "\n";
        const QString config = configFile(QStringLiteral("reload.ini"),
                                          head + bus(QStringLiteral("a"), simA.linkPath(), "1")
                                              + bus(QStringLiteral("b"), simB.linkPath(), "2"));
        Subscriber sub(broker.port());
        Monitor monitor;
        QVERIFY(monitor.start(config));
        // Both buses are polling before the first signal, so the states counted later have a
        // beginning from before the reloads.
        QTRY_VERIFY_WITH_TIMEOUT(sub.on(QStringLiteral("co2tool/b/2/state")).size() >= 2, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(sub.on(QStringLiteral("co2tool/a/1/state")).size() >= 2, 10000);

        // The same file with a mistake: refused, and the buses go on.
        configFile(QStringLiteral("reload.ini"),
                   head + bus(QStringLiteral("a"), simA.linkPath(), "1") + "colour = red\n");
        monitor.signal(SIGHUP);
        QTRY_VERIFY_WITH_TIMEOUT(monitor.err().contains("not reloaded"), 10000);
        QVERIFY2(monitor.err().contains(config.toUtf8() + ":12: colour: not a key of [bus.a]"),
                 monitor.err().constData());
        // The refused file had no bus b any more. That its states go on shows that nothing of the
        // file was taken over, not even the parts without a mistake.
        const auto statesOfB = sub.on(QStringLiteral("co2tool/b/2/state")).size();
        QTRY_VERIFY_WITH_TIMEOUT(sub.on(QStringLiteral("co2tool/b/2/state")).size() > statesOfB + 2,
                                 10000);

        // Bus b goes, bus c comes, bus a gets its rooms and polls on.
        configFile(QStringLiteral("reload-rooms.csv"), "station,label\n1,Room 2.01 reception\n");
        configFile(QStringLiteral("reload.ini"),
                   head + bus(QStringLiteral("a"), simA.linkPath(), "1")
                       + "labels = reload-rooms.csv\n"
                       + bus(QStringLiteral("c"), simC.linkPath(), "3"));
        monitor.signal(SIGHUP);
        // Waited for on stderr because the signal itself gives no answer. The lines checked next
        // are read from the same collected text.
        QTRY_VERIFY_WITH_TIMEOUT(monitor.err().contains("co2ctl: monitor: reloaded"), 10000);
        QVERIFY2(monitor.err().contains("stopped bus b;"), monitor.err().constData());
        QVERIFY(monitor.err().contains("; started bus c: " + simC.linkPath().toUtf8()));
        QVERIFY(monitor.err().contains("bus a: rooms from reload-rooms.csv"));
        // New rooms alone must not interrupt a bus; the times of its states are checked for that
        // further down.
        QVERIFY(!monitor.err().contains("restarted"));
        // Bus b's station is cleared from the broker, so that Home Assistant keeps no ghost
        // device of it: empty retained messages on all its topics, said in the reload's line.
        QVERIFY2(monitor.err().contains("cleared from the broker 6 retained topics (b/2)"),
                 monitor.err().constData());
        // The six topics of one station: state, availability and the four configs. This is the 6
        // in the message above.
        const QStringList topicsOfB2{
            QStringLiteral("co2tool/b/2/state"),
            QStringLiteral("co2tool/b/2/availability"),
            QStringLiteral("homeassistant/sensor/co2tool_b_2/co2/config"),
            QStringLiteral("homeassistant/sensor/co2tool_b_2/temperature/config"),
            QStringLiteral("homeassistant/sensor/co2tool_b_2/humidity/config"),
            QStringLiteral("homeassistant/sensor/co2tool_b_2/illuminance/config")};
        // At least two messages with the last one empty: something was announced and then cleared.
        // Without the count a topic on which nothing ever came would pass, because last() is empty
        // then too.
        for (const QString &topic : topicsOfB2)
            QTRY_VERIFY2_WITH_TIMEOUT(sub.on(topic).size() >= 2 && sub.last(topic).isEmpty(),
                                      qPrintable(topic), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!sub.on(QStringLiteral("co2tool/c/3/state")).isEmpty(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(
            QJsonDocument::fromJson(
                sub.last(QStringLiteral("homeassistant/sensor/co2tool_a_1/co2/config")))
                .object()[QStringLiteral("device")]
                .toObject()[QStringLiteral("name")]
                .toString(),
            QStringLiteral("Room 2.01 reception"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(
            scrape(metricsPort)
                .contains("co2tool_station_info{bus=\"a\",station=\"1\",room=\"Room 2.01 "
                          "reception\"} 1\n"),
            5000);
        QVERIFY(!scrape(metricsPort).contains("bus=\"b\""));

        // Bus a was never stopped: its states came a round apart throughout.
        const auto states = sub.on(QStringLiteral("co2tool/a/1/state"));
        // Enough states to reach across the reloads. With only one there would be no gap to
        // measure.
        QVERIFY(states.size() >= 5);
        for (qsizetype i = 1; i < states.size(); ++i) {
            // The time is the one in the payload and not that of arrival, so a delay in the broker
            // or the subscriber does not count as a gap in polling.
            const auto time = [&](qsizetype j) {
                return QDateTime::fromString(QJsonDocument::fromJson(states[j].payload)
                                                 .object()[QStringLiteral("time")]
                                                 .toString(),
                                             Qt::ISODateWithMs);
            };
            QVERIFY2(
                time(i - 1).msecsTo(time(i)) < 1000,
                qPrintable(QStringLiteral("a gap of %1 ms").arg(time(i - 1).msecsTo(time(i)))));
        }

        // A new metrics address that cannot be listened on refuses the reload whole: the
        // endpoint stays where it was.
        QTcpServer taken;
        // Held open by the test until the function ends, so the address in the next version of the
        // file cannot be listened on.
        QVERIFY(taken.listen(QHostAddress::LocalHost));
        QByteArray moved = head;
        // Only the port in the listen line changes. The file written next also leaves bus c out,
        // which shows whether a refused reload is refused in all its parts.
        moved.replace("listen = 127.0.0.1:" + QByteArray::number(metricsPort),
                      "listen = 127.0.0.1:" + QByteArray::number(taken.serverPort()));
        configFile(QStringLiteral("reload.ini"),
                   moved + bus(QStringLiteral("a"), simA.linkPath(), "1"));
        monitor.signal(SIGHUP);
        // err() holds everything since the start, so the refusal of the first faulty file is still
        // counted and this one makes two.
        QTRY_VERIFY_WITH_TIMEOUT(monitor.err().count("not reloaded") == 2, 10000);
        QVERIFY2(monitor.err().contains("cannot listen on 127.0.0.1:"
                                        + QByteArray::number(taken.serverPort()) + " for /metrics"),
                 monitor.err().constData());
        // Asked at the old port: the endpoint still answers there, and bus c, which the refused
        // file had dropped, is still among the metrics.
        QVERIFY(scrape(metricsPort).contains("co2tool_up{bus=\"c\",station=\"3\"}"));
        monitor.signal(SIGTERM);
        QVERIFY(monitor.process().waitForFinished(10000));
        QCOMPARE(monitor.process().exitCode(), 0);

        // Bus c taken out while the monitor is stopped: the next start clears what the run
        // before announced of it, from the list it kept.
        configFile(QStringLiteral("reload.ini"), head + bus(QStringLiteral("a"), simA.linkPath(), "1"));
        // A new process that knows of bus c only through the state folder, which it shares with
        // the first because it is started with the same file. The broker ran on throughout and
        // still has the retained topics.
        Monitor again;
        QVERIFY(again.start(config));
        QTRY_VERIFY_WITH_TIMEOUT(again.err().contains("connected to the broker"), 10000);
        // Again six topics for one station. Only c/3 is named: b/2 was already cleared by the
        // reload and must not be cleared again.
        QVERIFY2(again.err().contains("clearing from the broker 6 retained topics (c/3)"),
                 again.err().constData());
        // This subscriber has had a state of c/3 with content before, so an empty last payload
        // here really is the clearing message.
        QTRY_VERIFY_WITH_TIMEOUT(sub.last(QStringLiteral("co2tool/c/3/state")).isEmpty(), 10000);
        // A subscriber that comes now finds none of the removed stations' topics retained.
        Subscriber late(broker.port());
        // A state of bus a shows that the subscription works. The half second after it lets the
        // rest of the retained messages arrive, without which an absence would prove little.
        QTRY_VERIFY_WITH_TIMEOUT(!late.on(QStringLiteral("co2tool/a/1/state")).isEmpty(), 10000);
        QTest::qWait(500);
        // A station appears in topics in two forms, /b/2/ in its state and availability and _b_2/
        // in its configs, so both are looked for.
        for (const Received &r : late.messages())
            QVERIFY2(!r.topic.contains(QLatin1String("/b/2/"))
                         && !r.topic.contains(QLatin1String("_b_2/"))
                         && !r.topic.contains(QLatin1String("/c/3/"))
                         && !r.topic.contains(QLatin1String("_c_3/")),
                     qPrintable(r.topic));
        again.signal(SIGTERM);
        QVERIFY(again.process().waitForFinished(10000));
    }

    // What the monitor says of itself: what it serves, the broker there and back, one line
    // for each thing.
    void ownLines()
    {
        // The port is chosen now, but the broker on it is started only later. The monitor must
        // live through this, unlike a refused login, which ends it.
        const int port = freePort();
        SimProcess sim(m_dir.path(), QStringLiteral("busL"),
                       {QStringLiteral("--station"), QStringLiteral("4")});
        QVERIFY(sim.start());
        const int metricsPort = freePort();
        const QString config
            = configFile(QStringLiteral("lines.ini"),
                         "[mqtt]\nbroker = mqtt://127.0.0.1:" + QByteArray::number(port)
                             + "\nclient_id = test-lines\n[metrics]\nlisten = 127.0.0.1:"
                             + QByteArray::number(metricsPort) + "\n"
                             + bus(QStringLiteral("l"), sim.linkPath(), "4"));
        Monitor monitor;
        QVERIFY(monitor.start(config));
        // The broker is not there at start: said once, as such.
        QTRY_VERIFY_WITH_TIMEOUT(monitor.err().contains("cannot reach the broker"), 10000);
        // The whole line is compared, including the singular of bus and station and the address
        // under which the metrics can be fetched.
        QVERIFY2(
            monitor.err().contains("co2ctl: monitor: 1 bus, 1 station; broker mqtt://127.0.0.1:"
                                   + QByteArray::number(port) + "; metrics on http://127.0.0.1:"
                                   + QByteArray::number(metricsPort) + "/metrics\n"),
            monitor.err().constData());
        QVERIFY(monitor.err().contains("co2ctl: monitor: bus l: " + sim.linkPath().toUtf8()
                                       + " at 9600, stations 4\n"));
        // Takes the port the monitor has been trying, so the connection comes from its own retries
        // and without a restart.
        Broker broker(m_dir.path(), port);
        QVERIFY(broker.start());
        QTRY_VERIFY_WITH_TIMEOUT(monitor.err().contains("connected to the broker"), 15000);
        // Its bus's line goes away: a word for what happened, not the system's "Unknown error".
        sim.stop();
        QTRY_VERIFY_WITH_TIMEOUT(monitor.err().contains("the device is gone"), 10000);
        broker.stop();
        QTRY_VERIFY_WITH_TIMEOUT(monitor.err().contains("lost the broker"), 10000);
        QVERIFY(broker.start());
        // The count is over the whole output: once when the broker first appeared and once after
        // its return. Waiting for the text alone would be satisfied by the first.
        QTRY_COMPARE_WITH_TIMEOUT(monitor.err().count("connected to the broker"), 2, 15000);
        monitor.signal(SIGTERM);
        QVERIFY(monitor.process().waitForFinished(10000));
        // Taken after the monitor has ended, so that the checks for what was not said cover its
        // last lines too.
        const QByteArray err = monitor.err();
        QVERIFY(!err.contains("Unknown error"));
        QVERIFY(!err.contains("went away"));
        // The monitor tried more than once while the broker was missing, and again during the
        // second absence. Neither may repeat this line, and the second is reported as a loss
        // instead.
        QCOMPARE(err.count("cannot reach the broker"), 1);
        QCOMPARE(err.count("lost the broker"), 1);
        QVERIFY(!err.contains("co2.mqtt"));
    }

    // The metrics address taken: one line that says why, in words.
    void metricsAddressTaken()
    {
        // Listening for the whole function, so the monitor meets an occupied address whenever it
        // tries.
        QTcpServer taken;
        QVERIFY(taken.listen(QHostAddress::LocalHost));
        const QString config = configFile(QStringLiteral("taken.ini"),
                                          "[mqtt]\nbroker =\n[metrics]\nlisten = 127.0.0.1:"
                                              + QByteArray::number(taken.serverPort())
                                              + "\n[bus.t]\nport = /dev/null\nstations = 1\n");
        const CtlRun run
            = CtlProcess::run({QStringLiteral("monitor"), QStringLiteral("--config"), config});
        // Status 3 and not 2: the file is right, but its address cannot be had at the moment.
        QCOMPARE(run.exitCode, 3);
        QCOMPARE(run.errLines().size(), 1);
        QVERIFY2(run.err.contains("co2ctl: monitor: cannot listen on 127.0.0.1:"
                                  + QByteArray::number(taken.serverPort()) + " for /metrics: "),
                 run.err.constData());
        // The name of a Qt class in the text would mean that a library's debug output was passed
        // on in place of a message for the reader.
        QVERIFY(!run.err.contains("QHostAddress"));
    }
};

// Makes a main() with a QCoreApplication and no window system. The event loop it brings is needed
// by the child processes and the QTRY macros.
QTEST_GUILESS_MAIN(TestMonitorMqtt)
#include "tst_monitor_mqtt.moc"
