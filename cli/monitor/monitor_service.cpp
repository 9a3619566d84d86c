#include "monitor_service.h"

#include "metrics_server.h"
#include "monitor_log.h"
#include "mqtt_client.h"

#include "list_syntax.h"
#include "output/console.h"
#include "stop_request.h"

#include "module/measurement.h"
#include "ports/com_mapping.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTimer>

using namespace cli;
using namespace exchange;
using namespace output;

namespace monitor {

namespace {

// Rounds in a row without a good reading before a station is said to be offline: one lost
// reply on a busy bus is no reason to grey it out in Home Assistant.
constexpr int kRoundsBeforeOffline = 3;

// How long the start waits for the broker's answer before polling begins anyway.
constexpr int kFirstAnswerMs = 10000;

// How long a clean stop waits for the broker to acknowledge the last messages.
constexpr int kLastMessagesMs = 3000;

PortTarget targetOf(const QString &port, const ComMapping &mapping)
{
    const auto name = parsePortName(port);
    if (const auto *p = std::get_if<PortName>(&name))
        return portTarget(*p, mapping);
    return {port, port};
}

} // namespace

Monitor::Monitor(const Config &config, const QByteArray &password, const ComMapping &mapping,
                 Console &console, QObject *parent)
    : QObject(parent)
    , m_config(config)
    , m_console(console)
{
    const MqttConfig &mqtt = config.mqtt;
    if (mqtt.broker) {
        MqttClient::Settings s;
        s.broker = *mqtt.broker;
        s.clientId = mqtt.clientId;
        s.username = mqtt.username;
        s.password = password;
        s.caFile = mqtt.caFile;
        s.will = {statusTopic(mqtt.topicPrefix), kOffline, true};
        if (!mqtt.discoveryPrefix.isEmpty())
            s.subscriptions << homeAssistantStatusTopic(mqtt.discoveryPrefix);
        m_mqtt = std::make_unique<MqttClient>(s);
    }
    for (const BusConfig &b : config.buses) {
        auto poller = std::make_unique<BusPoller>(b, targetOf(b.port, mapping));
        BusPoller *p = poller.get();
        connect(p, &BusPoller::exchanged, this,
                [this, p](int station, const Outcome &outcome, const QDateTime &time) {
                    onExchanged(*p, station, outcome, time);
                });
        connect(p, &BusPoller::roundEnded, this, [this, p] { onRoundEnded(*p); });
        connect(p, &BusPoller::lineAway, this,
                [this, p](const QString &reason, int pauseMs) { onLineAway(*p, reason, pauseMs); });
        connect(p, &BusPoller::lineOpened, this, [this, p] {
            bool &away = m_lineAway[p->config().name];
            if (away)
                m_console.note(QStringLiteral("co2ctl: monitor: bus %1: %2 is open again")
                                   .arg(p->config().name, p->port().where()));
            away = false;
        });
        for (const int number : b.stations)
            station(b.name, number);
        m_times[b.name];
        m_buses.push_back(std::move(poller));
    }
}

Monitor::~Monitor() = default;

Monitor::Station &Monitor::station(const QString &bus, int number)
{
    Station &s = m_stations[{bus, number}];
    s.figures.bus = bus;
    s.figures.station = number;
    return s;
}

int Monitor::start()
{
    if (m_mqtt) {
        const QString broker = m_config.mqtt.broker->text();
        // The first answer decides whether the login is right: a refusal now is a mistake
        // in the configuration, later it is the broker's doing and the monitor goes on.
        QEventLoop loop;
        int status = 0;
        QString unreachable;
        auto c1 = connect(m_mqtt.get(), &MqttClient::connected, &loop, &QEventLoop::quit);
        auto c2 = connect(m_mqtt.get(), &MqttClient::refused, &loop, [&](const QString &reason) {
            m_console.error(QStringLiteral("monitor: %1").arg(reason));
            status = 3;
            loop.quit();
        });
        auto c3
            = connect(m_mqtt.get(), &MqttClient::connectionLost, &loop, [&](const QString &reason) {
                  unreachable = reason;
                  loop.quit();
              });
        QTimer::singleShot(kFirstAnswerMs, &loop, [&] {
            unreachable = QStringLiteral("%1: no answer").arg(broker);
            loop.quit();
        });
        m_mqtt->start();
        loop.exec();
        disconnect(c1);
        disconnect(c2);
        disconnect(c3);
        if (status != 0)
            return status;
        if (!unreachable.isEmpty())
            m_console.error(QStringLiteral("monitor: the broker is not there (%1); polling goes "
                                           "on, and the monitor connects as soon as it can")
                                .arg(unreachable));
        connect(m_mqtt.get(), &MqttClient::connected, this, &Monitor::onBrokerConnected);
        connect(m_mqtt.get(), &MqttClient::refused, this, [this](const QString &reason) {
            m_console.error(QStringLiteral("monitor: %1; trying again in %2 s")
                                .arg(reason)
                                .arg(m_mqtt->pauseMs() / 1000));
        });
        connect(m_mqtt.get(), &MqttClient::connectionLost, this, [this](const QString &reason) {
            qCDebug(lcMqtt).noquote() << "lost:" << reason;
            if (m_saidBrokerAway)
                return;
            m_saidBrokerAway = true; // once until the broker is back
            m_console.error(QStringLiteral("monitor: the broker went away (%1); trying again "
                                           "with growing pauses up to a minute")
                                .arg(reason));
        });
        connect(m_mqtt.get(), &MqttClient::messageArrived, this,
                [this](const QString &topic, const QByteArray &payload) {
                    if (topic != homeAssistantStatusTopic(m_config.mqtt.discoveryPrefix)
                        || payload.trimmed() != kOnline)
                        return;
                    qCDebug(lcMonitor) << "Home Assistant is online: the configs again";
                    for (const auto &[key, s] : m_stations) {
                        if (s.discovered)
                            publishDiscovery(s);
                    }
                });
        if (m_mqtt->isConnected())
            onBrokerConnected();
    }
    if (m_config.metrics) {
        m_metrics = std::make_unique<MetricsServer>([this] { return metricsText(figures()); });
        if (m_metrics->listen(m_config.metrics->host, m_config.metrics->port) == 0) {
            m_console.error(QStringLiteral("monitor: cannot listen on %1 for /metrics (in use, or "
                                           "not an address of this machine)")
                                .arg(m_config.metrics->text()));
            return 3;
        }
    }
    for (const auto &b : m_buses)
        b->start();
    return 0;
}

void Monitor::stop()
{
    for (const auto &b : m_buses)
        b->stop();
    if (m_mqtt) {
        if (m_mqtt->isConnected())
            m_mqtt->publish({statusTopic(m_config.mqtt.topicPrefix), kOffline, true});
        m_mqtt->disconnectCleanly(kLastMessagesMs);
    }
}

void Monitor::onBrokerConnected()
{
    m_saidBrokerAway = false;
    qCDebug(lcMonitor) << "broker connected: status and" << m_latest.size() << "latest messages";
    m_mqtt->publish({statusTopic(m_config.mqtt.topicPrefix), kOnline, true});
    for (const Message &m : m_latest.all())
        m_mqtt->publish(m);
}

void Monitor::publish(const Message &message)
{
    if (!m_mqtt)
        return;
    m_latest.put(message);
    m_mqtt->publish(message);
}

void Monitor::publishDiscovery(const Station &s)
{
    if (!m_mqtt || m_config.mqtt.discoveryPrefix.isEmpty())
        return;
    for (const Message &m :
         discoveryMessages(m_config.mqtt.discoveryPrefix, m_config.mqtt.topicPrefix, s.figures.bus,
                           s.figures.station))
        publish(m);
}

void Monitor::setAvailable(Station &s, bool available)
{
    if (s.available == available)
        return;
    s.available = available;
    publish({availabilityTopic(m_config.mqtt.topicPrefix, s.figures.bus, s.figures.station),
             available ? kOnline : kOffline, true});
}

void Monitor::onExchanged(const BusPoller &bus, int number, const Outcome &outcome,
                          const QDateTime &time)
{
    Station &s = station(bus.config().name, number);
    ++s.figures.exchanges[std::size_t(resultOf(outcome.error))];
    m_times[bus.config().name].add(outcome.elapsedMs / 1000.0);
    if (!outcome.ok())
        return;
    const module::Measurement measurement = module::measurementFrom(0, outcome.values);
    s.figures.last = measurement;
    s.figures.lastReadingMs = time.toMSecsSinceEpoch();
    s.figures.up = true;
    s.missedRounds = 0;
    s.answeredThisRound = true;
    if (!s.discovered) {
        s.discovered = true;
        publishDiscovery(s);
    }
    publish({stateTopic(m_config.mqtt.topicPrefix, s.figures.bus, number),
             statePayload(time, measurement), true});
    setAvailable(s, true);
}

void Monitor::onRoundEnded(const BusPoller &bus)
{
    for (const int number : bus.config().stations) {
        Station &s = station(bus.config().name, number);
        if (!s.answeredThisRound) {
            s.figures.up = false;
            if (++s.missedRounds >= kRoundsBeforeOffline)
                setAvailable(s, false);
        }
        s.answeredThisRound = false;
    }
}

void Monitor::onLineAway(const BusPoller &bus, const QString &reason, int pauseMs)
{
    bool &away = m_lineAway[bus.config().name];
    if (!away)
        m_console.error(QStringLiteral("monitor: bus %1: %2: %3; trying again with growing "
                                       "pauses up to a minute")
                            .arg(bus.config().name, bus.port().where(), reason));
    else
        qCDebug(lcMonitor).noquote() << "bus" << bus.config().name << "still away:" << reason
                                     << "- next attempt in" << pauseMs << "ms";
    away = true;
    for (const int number : bus.config().stations) {
        Station &s = station(bus.config().name, number);
        s.figures.up = false;
        s.answeredThisRound = false;
        setAvailable(s, false);
    }
}

Figures Monitor::figures() const
{
    Figures f;
    f.version = QCoreApplication::applicationVersion();
    f.mqttConnected = m_mqtt && m_mqtt->isConnected();
    for (const auto &b : m_buses) {
        const auto times = m_times.find(b->config().name);
        f.buses.append({b->config().name, b->lineOpen(),
                        times == m_times.end() ? ExchangeTimes{} : times->second});
        for (const int number : b->config().stations) {
            const auto s = m_stations.find({b->config().name, number});
            if (s != m_stations.end())
                f.stations.append(s->second.figures);
        }
    }
    return f;
}

int runMonitor(const QString &configFile, bool checkOnly, Console &console, StopRequest &stop,
               const ComMapping &mapping)
{
    QFile file(configFile);
    if (!file.open(QIODevice::ReadOnly)) {
        console.error(
            QStringLiteral("monitor: cannot read %1: %2").arg(configFile, file.errorString()));
        return 2;
    }
    const ConfigReading reading = readConfig(file.readAll(), QSysInfo::machineHostName());
    QList<ConfigError> errors = reading.errors;

    // The password: the first line of its file, never the configuration's or the command
    // line's (where ps and the shell's history would show it), and never written anywhere.
    QByteArray password;
    const QString passwordFile = reading.config.mqtt.passwordFile;
    if (!passwordFile.isEmpty()) {
        QFile pf(passwordFile);
        if (!pf.open(QIODevice::ReadOnly)) {
            errors.append(
                {0, QStringLiteral("password_file"),
                 QStringLiteral("cannot read %1: %2").arg(passwordFile, pf.errorString())});
        } else {
            password = pf.readLine();
            while (password.endsWith('\n') || password.endsWith('\r'))
                password.chop(1);
            const auto perms = QFileInfo(passwordFile).permissions();
            if (perms & (QFileDevice::ReadOther | QFileDevice::ReadGroup))
                console.error(QStringLiteral("monitor: warning: others may read the password "
                                             "file %1 (chmod 600 %1)")
                                  .arg(passwordFile));
        }
    }
    if (!errors.isEmpty()) {
        for (const ConfigError &e : errors)
            console.error(errorText(configFile, e));
        return 2;
    }
    if (checkOnly) {
        for (const QString &line : describeConfig(reading.config))
            console.row((line + QLatin1Char('\n')).toUtf8());
        return 0;
    }

    Monitor monitor(reading.config, password, mapping, console);
    if (const int status = monitor.start())
        return status;
    if (!stop.requested()) {
        QEventLoop loop;
        QObject::connect(&stop, &StopRequest::stopRequested, &loop, &QEventLoop::quit);
        loop.exec();
    }
    monitor.stop();
    return 0;
}

} // namespace monitor
