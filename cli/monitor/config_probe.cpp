/*
 * Tries out a monitor configuration once and turns what happened into report lines and an exit
 * status. The metrics address is tested first, blocking, because whether a monitor already answers
 * there changes how a later bus failure is worded. The broker and the buses then run together on a
 * local event loop; a shared count of pending parts ends that loop when it reaches zero, and a
 * stop request ends it early. Bus callbacks only record into their BusProbe, and the lines about
 * broker and buses are written after the loop, in the configuration's order whichever finished
 * first.
 */
#include "config_probe.h"

#include "config_files.h"
#include "metrics_server.h"
#include "mqtt_client.h"

#include "exchange/modbus_line.h"
#include "line/line_address.h"
#include "output/console.h"
#include "stop_request.h"

#include <QEventLoop>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

using namespace exchange;

namespace monitor {

namespace {

// How long the broker has to answer.
constexpr int kBrokerAnswerMs = 10000;

// kUnreached outweighs kSilent: once the status is 3, a silent station does not lower it to 1, and
// a later unreached bus raises 1 to 3.
constexpr int kUnreached = 3;
constexpr int kSilent = 1;

// How long a monitor already on the metrics address has to answer.
constexpr int kMetricsAnswerMs = 2000;

// What to do about a running monitor before probing.
const QString kStopIt = QStringLiteral(
    "stop it before probing (systemctl stop co2tool-monitor): a probe beside it is a second "
    "master on its buses");

// Whether a monitor answers /metrics at address: its build_info's version, or nothing.
std::optional<QString> monitorAt(const ListenAddress &address)
{
    // A wildcard address is one to listen on, not to connect to, so the question goes to the IPv4
    // loopback instead. The calls here block, which holds up nothing, as neither the broker nor a
    // bus has been started yet.
    QTcpSocket socket;
    socket.connectToHost(address.host.isEqual(QHostAddress::AnyIPv4)
                                 || address.host.isEqual(QHostAddress::AnyIPv6)
                                 || address.host.isEqual(QHostAddress::Any)
                             ? QHostAddress(QHostAddress::LocalHost)
                             : address.host,
                         quint16(address.port));
    if (!socket.waitForConnected(kMetricsAnswerMs))
        return std::nullopt;
    socket.write("GET /metrics HTTP/1.1\r\nHost: co2tool\r\n\r\n");
    QByteArray answer;
    // Ends when the other side closes the connection or 2 s pass without new bytes. The limit is
    // for each wait, not for the whole answer.
    while (socket.waitForReadyRead(kMetricsAnswerMs))
        answer += socket.readAll();
    // MultilineOption lets ^ and $ match at each line, so the metric is found among the headers
    // and the other metrics.
    static const QRegularExpression buildInfo(
        QStringLiteral("^co2tool_build_info\\{version=\"([^\"]*)\"\\} 1$"),
        QRegularExpression::MultilineOption);
    const auto m = buildInfo.match(QString::fromUtf8(answer));
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1);
}

// A serial server on the network (not a Modbus TCP gateway): many take one client at a time.
bool isSerialServer(const PortTarget &target)
{
    const auto address = line::parseLineAddress(target.device);
    return address
           && (address->kind == line::LineAddress::Kind::RtuOverTcp
               || address->kind == line::LineAddress::Kind::Rfc2217);
}

// One bus: its line opened, then each station read once.
struct BusProbe
{
    // The callbacks of a bus write here while the loop runs, and the report reads it afterwards.
    BusConfig config;
    PortTarget target;
    std::unique_ptr<ModbusLine> line;
    QList<int> answered;
    // Takes every outcome that is neither a good reading nor a failed port, so a station may be
    // listed here for more than a missing reply.
    QList<int> silent;
    // Why the line did not open, or, with dropped set, why it failed later. Stations recorded
    // before such a failure stay in their lists.
    std::optional<QString> refusal;
    bool dropped = false; // the line failed once open: not the station's doing
    bool done = false;
};

// Reads the stations from index next onwards, one exchange at a time: each callback records its
// station and starts the next. finished is called exactly once, at the end of the list or at a
// failed line, and the probe must outlive the chain because the callback holds a reference to it.
void readNext(BusProbe &probe, qsizetype next, const std::function<void()> &finished)
{
    if (next >= probe.config.stations.size()) {
        probe.line->close();
        probe.done = true;
        finished();
        return;
    }
    const int station = probe.config.stations[next];
    probe.line->start(
        measurementRequest(station), [&probe, next, station, finished](const Outcome &outcome) {
            // The station being read when the line fails goes into neither list, since the failure
            // says nothing about it.
            if (outcome.portFailed()) {
                probe.refusal
                    = outcome.detail.isEmpty() ? QStringLiteral("the line failed") : outcome.detail;
                probe.dropped = true;
                probe.done = true;
                finished();
                return;
            }
            (outcome.ok() ? probe.answered : probe.silent) << station;
            readNext(probe, next + 1, finished);
        });
}

} // namespace

int probeConfig(const Config &config, const QByteArray &password, const ports::ComMapping &mapping,
                output::Console &console, cli::StopRequest &stop)
{
    int status = 0;
    const auto say = [&console](const QString &line) {
        console.row((QStringLiteral("probe ") + line + QLatin1Char('\n')).toUtf8());
    };
    QEventLoop loop;
    QObject::connect(&stop, &cli::StopRequest::stopRequested, &loop, &QEventLoop::quit);
    int pending = 0;
    // Must run once for each ++pending: one call too many would end the loop while a bus is still
    // being read, one too few would leave it waiting for a stop request.
    const auto finished = [&] {
        if (--pending == 0)
            loop.quit();
    };

    // The endpoint first: a monitor that answers there runs already, and holds the buses.
    std::optional<QString> running;
    if (config.metrics) {
        // Listens only to find out whether the address can be had; the server is local to this
        // block and has nothing to serve.
        MetricsServer server([] { return QByteArray(); });
        if (const auto why = server.listen(config.metrics->host, config.metrics->port)) {
            running = monitorAt(*config.metrics);
            if (running)
                say(QStringLiteral("metrics: %1: a monitor answers there (co2tool %2): %3")
                        .arg(config.metrics->text(), *running, kStopIt));
            else
                say(QStringLiteral("metrics: %1: cannot listen: %2")
                        .arg(config.metrics->text(), *why));
            status = kUnreached;
        } else {
            say(QStringLiteral("metrics: %1: free to listen on").arg(config.metrics->text()));
        }
    }

    // The broker.
    std::unique_ptr<MqttClient> mqtt;
    QString brokerSaid;
    QTimer brokerLimit;
    if (config.mqtt.broker) {
        MqttClient::Settings s;
        s.broker = *config.mqtt.broker;
        s.clientId = config.mqtt.clientId + QStringLiteral("-probe");
        s.username = config.mqtt.username;
        s.password = password;
        s.caFile = config.mqtt.caFile;
        mqtt = std::make_unique<MqttClient>(s);
        ++pending;
        const QString broker = s.broker.text();
        // The first answer counts. Without the check, a refusal followed by a lost connection
        // would lower pending twice. broker is captured by value because the connections below
        // outlive this block, while the variables taken by reference live as long as the function.
        const auto answer = [&, broker](const QString &said, bool reached) {
            if (!brokerSaid.isEmpty())
                return;
            brokerSaid = QStringLiteral("mqtt: %1: %2").arg(broker, said);
            if (!reached)
                status = kUnreached;
            brokerLimit.stop();
            finished();
        };
        QObject::connect(mqtt.get(), &MqttClient::connected, &loop, [answer] {
            answer(QStringLiteral("connected, login accepted; nothing published"), true);
        });
        QObject::connect(mqtt.get(), &MqttClient::refused, &loop,
                         [answer](const QString &reason) { answer(reason, false); });
        QObject::connect(mqtt.get(), &MqttClient::connectionLost, &loop,
                         [answer](const QString &reason) {
                             answer(QStringLiteral("not reached: %1").arg(reason), false);
                         });
        brokerLimit.setSingleShot(true);
        QObject::connect(&brokerLimit, &QTimer::timeout, &loop, [answer] {
            answer(QStringLiteral("not reached: no answer in %1 s").arg(kBrokerAnswerMs / 1000),
                   false);
        });
        brokerLimit.start(kBrokerAnswerMs);
        mqtt->start();
    }

    // The buses, side by side.
    std::vector<std::unique_ptr<BusProbe>> buses;
    for (const BusConfig &b : config.buses) {
        auto probe = std::make_unique<BusProbe>();
        probe->config = b;
        probe->target = targetOf(b.port, mapping);
        // Taken before the move: the BusProbe stays where it is on the heap while the vector
        // grows, so the pointer held by the callbacks remains valid.
        BusProbe *p = probe.get();
        buses.push_back(std::move(probe));
        // Counted before startOpen, so that the count is right however soon its callback comes.
        ++pending;
        if (p->target.device.isEmpty()) {
            p->refusal = QStringLiteral("%1 stands for no device (%2)")
                             .arg(p->target.name, p->target.unmapped);
            p->done = true;
            // Lowered directly, as the loop is not running yet and there is nothing to quit. With
            // this as the only bus and no broker, pending is back at 0 and the loop is never
            // entered.
            --pending;
            continue;
        }
        p->line = std::make_unique<ModbusLine>(
            LineSettings{p->target.device, b.baud, b.timeoutMs, b.retries});
        p->line->startOpen([p, finished](const std::optional<QString> &failure) {
            if (failure) {
                p->refusal = *failure;
                p->done = true;
                finished();
                return;
            }
            readNext(*p, 0, finished);
        });
    }

    // A quit() before exec() has no effect, so both ways of being finished already are checked
    // here; otherwise the loop would wait for an end that has passed.
    if (pending > 0 && !stop.requested())
        loop.exec();
    if (mqtt) {
        mqtt->disconnectCleanly(0);
        // Still empty only if a stop request came before the broker's answer or its time limit.
        if (brokerSaid.isEmpty())
            brokerSaid
                = QStringLiteral("mqtt: %1: not answered yet").arg(config.mqtt.broker->text());
        say(brokerSaid);
    }
    // Relies on the wording of the refusal: "held by co2ctl (process 1234)" gives 1234. A refusal
    // worded otherwise falls through to the more general messages below.
    static const QRegularExpression heldByCo2ctl(
        QStringLiteral("held by co2ctl \\(process ([0-9]+)\\)"));
    for (const auto &p : buses) {
        const QString where = placeText(p->target, p->config.baud);
        // No station has a result, so the bus counts as unreached as a whole. The cases go from
        // the most specific cause to the plain refusal, and their order matters: a port held by
        // the running monitor must be recognised before the serial server case, which running
        // alone would also satisfy.
        if (p->refusal && p->answered.isEmpty() && p->silent.isEmpty()) {
            status = kUnreached;
            const auto held = heldByCo2ctl.match(*p->refusal);
            if (running && held.hasMatch() && !p->dropped) {
                say(QStringLiteral("bus %1: %2: cannot open: held by the running monitor "
                                   "(co2ctl, process %3): %4")
                        .arg(p->config.name, where, held.captured(1), kStopIt));
            } else if (isSerialServer(p->target) && (p->dropped || running)) {
                // A serial server that serves one client refuses a second, or lets it in and
                // puts it out before any answer: the module is not to blame.
                const QString how = p->dropped ? QStringLiteral("connected, then put out by the "
                                                                "serial server before any answer")
                                               : QStringLiteral("cannot open: ") + *p->refusal;
                say(QStringLiteral("bus %1: %2: %3: its one client slot is taken%4")
                        .arg(p->config.name, where, how,
                             running ? QStringLiteral(" by the running monitor; ") + kStopIt
                                     : QStringLiteral(" (a serial server that serves one "
                                                      "client at a time, and has one)")));
            } else if (p->dropped) {
                say(QStringLiteral("bus %1: %2: open, then the line failed before any answer: %3")
                        .arg(p->config.name, where, *p->refusal));
            } else {
                say(QStringLiteral("bus %1: %2: cannot open: %3")
                        .arg(p->config.name, where, *p->refusal));
            }
            continue;
        }
        // At least one station has a result, or nothing failed. For stations 1, 2 and 3, where 1
        // answers, 2 is silent and the line fails at 3, the line names 1 as answered and 2 as
        // silent, then gives the failure, and the status is 3.
        QStringList parts;
        if (!p->answered.isEmpty())
            parts << QStringLiteral("answered %1").arg(stationsText(p->answered));
        if (!p->silent.isEmpty())
            parts << QStringLiteral("silent %1").arg(stationsText(p->silent));
        if (!p->done)
            parts << QStringLiteral("stopped before the end");
        if (p->refusal)
            parts << QStringLiteral("then the line failed: %1").arg(*p->refusal);
        say(QStringLiteral("bus %1: %2: open; %3")
                .arg(p->config.name, where, parts.join(QStringLiteral(", "))));
        if (p->refusal)
            status = kUnreached;
        else if (!p->silent.isEmpty() && status == 0)
            status = kSilent;
    }
    return status;
}

} // namespace monitor
