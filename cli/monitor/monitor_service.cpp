#include "monitor_service.h"

#include "announced_topics.h"
#include "backoff.h"
#include "config_files.h"
#include "config_probe.h"
#include "metrics_server.h"
#include "monitor_log.h"
#include "mqtt_client.h"
#include "reload_request.h"

#include "output/console.h"
#include "stop_request.h"

#include "module/measurement.h"
#include "ports/com_mapping.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSet>

#include <functional>
#include <utility>

using namespace cli;
using namespace exchange;
using namespace output;

namespace monitor {

namespace {

// Rounds in a row without a good reading before a station is said to be offline: one lost
// reply on a busy bus is no reason to grey it out in Home Assistant.
constexpr int kRoundsBeforeOffline = 3;

// How long the start waits for the broker's first answer before it says the broker is away
// (polling has begun meanwhile).
constexpr int kFirstAnswerMs = 10000;

// How long a clean stop waits for the broker to acknowledge the last messages.
constexpr int kLastMessagesMs = 3000;

// A connection the broker closes sooner than this after it was made is closed "at once":
// twice in a row, and another client with the same client id is the likely cause.
constexpr int kQuickLossMs = 5000;
constexpr int kQuickLossesSaid = 2;

// How long a new announced topic waits before the list is written, so that a start's
// thousands of topics make one write.
constexpr int kSaveAnnouncedMs = 2000;

// Where Home Assistant's log sends people who wonder who published a config; left out of
// the configs when the build names none.
#ifndef CO2_SUPPORT_URL
#define CO2_SUPPORT_URL ""
#endif

QString busText(const BusConfig &b, const PortTarget &target)
{
    return QStringLiteral("bus %1: %2, stations %3")
        .arg(b.name, placeText(target, b.baud), stationsText(b.stations));
}

} // namespace

Monitor::Monitor(const Config &config, const QByteArray &password, const ports::ComMapping &mapping,
                 Console &console, QObject *parent)
    : QObject(parent)
    , m_config(config)
    , m_password(password)
    , m_mapping(mapping)
    , m_console(console)
{
    m_origin.swVersion = QCoreApplication::applicationVersion();
    m_origin.supportUrl = QStringLiteral(CO2_SUPPORT_URL);
    m_saveAnnounced.setSingleShot(true);
    connect(&m_saveAnnounced, &QTimer::timeout, this, &Monitor::saveAnnounced);
    m_holds.setSingleShot(true);
    connect(&m_holds, &QTimer::timeout, this, [this] {
        if (m_quickLosses >= kQuickLossesSaid && m_online)
            m_console.note(QStringLiteral("co2ctl: monitor: connected to the broker %1; the "
                                          "connection holds now")
                               .arg(m_config.mqtt.broker->text()));
        m_quickLosses = 0;
    });
    for (const BusConfig &b : config.buses)
        addBus(b);
    m_firstAnswer.setSingleShot(true);
    connect(&m_firstAnswer, &QTimer::timeout, this, [this] {
        if (!m_awaitingFirstAnswer)
            return;
        m_awaitingFirstAnswer = false;
        m_brokerAway = true;
        m_console.error(QStringLiteral("monitor: the broker %1 does not answer; polling goes on, "
                                       "and the monitor connects as soon as it can")
                            .arg(m_config.mqtt.broker->text()));
    });
}

Monitor::~Monitor() = default;

void Monitor::keepAnnouncedIn(const AnnouncedStore &store)
{
    m_store = store;
}

void Monitor::saveAnnounced()
{
    m_saveAnnounced.stop();
    if (!m_store)
        return;
    // What has a payload there, and what is still to be cleared.
    QSet<QString> topics = m_announced;
    for (const Message &m : m_latest.all()) {
        if (m.payload.isEmpty())
            topics.insert(m.topic);
    }
    if (const auto why = m_store->save(topics)) {
        if (!std::exchange(m_storeFailed, true))
            m_console.error(QStringLiteral("monitor: warning: the list of retained topics cannot "
                                           "be kept (%1): what a later configuration no longer "
                                           "has is cleared from the broker only while this run "
                                           "lasts")
                                .arg(*why));
        return;
    }
    m_storeFailed = false;
}

QStringList Monitor::clearStale(const QSet<QString> &configured)
{
    const QStringList stale = staleTopics(m_announced, configured);
    for (const QString &topic : stale)
        publish({topic, {}, true});
    if (m_online)
        m_latest.removeCleared();
    return stale;
}
Monitor::Station &Monitor::station(const QString &bus, int number)
{
    Station &s = m_stations[{bus, number}];
    s.figures.bus = bus;
    s.figures.station = number;
    return s;
}

BusPoller *Monitor::busNamed(const QString &name) const
{
    for (const auto &b : m_buses) {
        if (b->config().name == name)
            return b.get();
    }
    return nullptr;
}

void Monitor::addBus(const BusConfig &b)
{
    auto poller = std::make_unique<BusPoller>(b, targetOf(b.port, m_mapping));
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
    setRooms(b);
}

void Monitor::removeBus(const QString &name, const QList<int> &keep)
{
    const auto it = std::find_if(m_buses.begin(), m_buses.end(),
                                 [&](const auto &b) { return b->config().name == name; });
    if (it == m_buses.end())
        return;
    (*it)->stop();
    // Deleted later: its exchange under way ends inside the event loop.
    (*it)->disconnect(this);
    it->release()->deleteLater();
    m_buses.erase(it);
    for (auto s = m_stations.begin(); s != m_stations.end();) {
        if (s->first.first == name && !keep.contains(s->first.second)) {
            // Its topics are cleared: an offline now would leave them retained again.
            s = m_stations.erase(s);
        } else {
            ++s;
        }
    }
    if (keep.isEmpty()) {
        m_times.erase(name);
        m_lineAway.erase(name);
    }
}

// A station's room, from its bus's labels file; a device Home Assistant knows already is
// renamed at once.
void Monitor::setRooms(const BusConfig &b)
{
    for (const int number : b.stations) {
        Station &s = station(b.name, number);
        const QString room = b.rooms.value(number);
        if (s.figures.room == room)
            continue;
        s.figures.room = room;
        if (s.discovered)
            publishDiscovery(s);
    }
}

void Monitor::startMqtt()
{
    const MqttConfig &mqtt = m_config.mqtt;
    if (!mqtt.broker)
        return;
    MqttClient::Settings s;
    s.broker = *mqtt.broker;
    s.clientId = mqtt.clientId;
    s.username = mqtt.username;
    s.password = m_password;
    s.caFile = mqtt.caFile;
    s.will = {statusTopic(mqtt.topicPrefix), kOffline, true};
    if (!mqtt.discoveryPrefix.isEmpty())
        s.subscriptions << homeAssistantStatusTopic(mqtt.discoveryPrefix);
    s.longestPauseMs = mqtt.reconnectMaxMs;
    m_online = false;
    m_mqtt = std::make_unique<MqttClient>(s);

    connect(m_mqtt.get(), &MqttClient::connected, this, [this] {
        firstAnswerCame();
        onBrokerConnected();
    });
    connect(m_mqtt.get(), &MqttClient::refused, this, [this](const QString &reason) {
        m_online = false;
        if (m_awaitingFirstAnswer) {
            // The first answer decides whether the login is right: a refusal now is a
            // mistake in the configuration, later it is the broker's doing.
            firstAnswerCame();
            m_console.error(QStringLiteral("monitor: %1").arg(reason));
            emit refusedAtStart();
            return;
        }
        m_console.error(QStringLiteral("monitor: %1; trying again in %2 s")
                            .arg(reason)
                            .arg(m_mqtt->pauseMs() / 1000));
    });
    connect(m_mqtt.get(), &MqttClient::connectionLost, this, &Monitor::onBrokerLost);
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
    m_mqtt->start();
}

void Monitor::onBrokerLost(const QString &reason)
{
    qCDebug(lcMqtt).noquote() << "lost:" << reason;
    m_online = false;
    m_holds.stop();
    const bool quick = m_connectedClock.isValid() && m_connectedClock.elapsed() < kQuickLossMs;
    const bool wasConnected = m_connectedClock.isValid();
    m_connectedClock.invalidate();
    if (m_awaitingFirstAnswer) {
        firstAnswerCame();
        m_brokerAway = true;
        m_console.error(QStringLiteral("monitor: cannot reach the broker (%1); polling goes "
                                       "on, and the monitor connects as soon as it can")
                            .arg(reason));
        return;
    }
    if (wasConnected)
        m_quickLosses = quick ? m_quickLosses + 1 : 0;
    if (m_quickLosses == kQuickLossesSaid) {
        m_brokerAway = true;
        m_console.error(QStringLiteral("monitor: the broker %1 closes the connection right after "
                                       "each connect: another client may use the same client id, "
                                       "\"%2\" (give each monitor a client_id of its own, or "
                                       "leave it out); the monitor keeps trying")
                            .arg(m_config.mqtt.broker->text(), m_config.mqtt.clientId));
        return;
    }
    if (m_brokerAway || m_quickLosses > kQuickLossesSaid)
        return; // said once until it is back
    m_brokerAway = true;
    m_console.error(QStringLiteral("monitor: lost the broker (%1); polling goes on, and the "
                                   "monitor tries again with growing pauses up to %2 s")
                        .arg(reason)
                        .arg(m_config.mqtt.reconnectMaxMs / 1000.0));
}

void Monitor::firstAnswerCame()
{
    m_awaitingFirstAnswer = false;
    m_firstAnswer.stop();
}

int Monitor::start()
{
    if (m_config.metrics) {
        m_metrics = std::make_unique<MetricsServer>([this] { return metricsText(figures()); });
        if (const auto why = m_metrics->listen(m_config.metrics->host, m_config.metrics->port)) {
            m_console.error(QStringLiteral("monitor: cannot listen on %1 for /metrics: %2")
                                .arg(m_config.metrics->text(), *why));
            m_metrics.reset();
            return 3;
        }
    }
    int stations = 0;
    for (const auto &b : m_buses)
        stations += int(b->config().stations.size());
    m_console.note(
        QStringLiteral("co2ctl: monitor: %1 bus%2, %3 station%4; broker %5; metrics %6")
            .arg(m_buses.size())
            .arg(m_buses.size() == 1 ? "" : "es")
            .arg(stations)
            .arg(stations == 1 ? "" : "s")
            .arg(m_config.mqtt.broker ? m_config.mqtt.broker->text() : QStringLiteral("none"),
                 m_config.metrics
                     ? QStringLiteral("on http://%1/metrics").arg(m_config.metrics->text())
                     : QStringLiteral("none")));
    // What the run before announced and this configuration no longer has, cleared once the
    // broker is there.
    if (m_store)
        m_announced = m_store->load();
    if (const QStringList stale = clearStale(configuredTopics(m_config)); !stale.isEmpty())
        m_console.note(QStringLiteral("co2ctl: monitor: clearing from the broker %1 that the "
                                      "configuration no longer has")
                           .arg(clearedText(stale)));
    // The buses' rounds spread over their intervals: bus i of n starts i/n of an interval
    // late, so that the broker gets a steady stream of states rather than every station's at
    // once each interval.
    const auto n = qsizetype(m_buses.size());
    for (qsizetype i = 0; i < n; ++i) {
        BusPoller &b = *m_buses[std::size_t(i)];
        m_console.note(QStringLiteral("co2ctl: monitor: %1").arg(busText(b.config(), b.port())));
        b.start(int(qint64(b.config().intervalMs) * i / n));
    }
    if (m_config.mqtt.broker) {
        m_awaitingFirstAnswer = true;
        m_firstAnswer.start(kFirstAnswerMs);
        startMqtt();
    }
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
    if (m_store && (m_saveAnnounced.isActive() || m_storeFailed))
        saveAnnounced();
}

Monitor::Reload Monitor::reload(const Config &config, const QByteArray &password)
{
    Reload result;
    // First what can fail: the new endpoint. Until it listens nothing has changed.
    if (!(config.metrics == m_config.metrics)) {
        std::unique_ptr<MetricsServer> server;
        if (config.metrics) {
            server = std::make_unique<MetricsServer>([this] { return metricsText(figures()); });
            auto why = server->listen(config.metrics->host, config.metrics->port);
            if (why && m_metrics && m_config.metrics->port == config.metrics->port) {
                // The same port on another address of this machine: the old one holds it.
                m_metrics.reset();
                why = server->listen(config.metrics->host, config.metrics->port);
                if (why) {
                    m_metrics = std::make_unique<MetricsServer>(
                        [this] { return metricsText(figures()); });
                    m_metrics->listen(m_config.metrics->host, m_config.metrics->port);
                }
            }
            if (why) {
                result.refusal = QStringLiteral("cannot listen on %1 for /metrics: %2")
                                     .arg(config.metrics->text(), *why);
                return result;
            }
        }
        m_metrics = std::move(server);
        result.changes
            << (config.metrics
                    ? QStringLiteral("metrics now on http://%1/metrics").arg(config.metrics->text())
                    : QStringLiteral("no metrics endpoint"));
    }

    // What the new configuration no longer has (removed buses and stations, the topics
    // under a moved prefix) is cleared, on the connection there is, before it may close.
    const QStringList stale = clearStale(configuredTopics(config));

    // The broker: a changed [mqtt] section or password reconnects.
    if (!(config.mqtt == m_config.mqtt) || password != m_password) {
        const bool topicsMoved = config.mqtt.topicPrefix != m_config.mqtt.topicPrefix
                                 || config.mqtt.discoveryPrefix != m_config.mqtt.discoveryPrefix;
        if (m_mqtt) {
            // The old topics, the status among them, are cleared above when they move; on the
            // same topics the new connection says online again at once, and the clean
            // disconnect keeps the broker from sending the last will meanwhile.
            m_mqtt->disconnectCleanly(kLastMessagesMs);
            m_mqtt.reset();
            m_online = false;
        }
        if (topicsMoved || !m_config.mqtt.broker) {
            // Everything is said afresh on the new topics (or to the first broker), with the
            // next readings; clearings that did not go out yet wait for the new connection.
            LatestMessages clearings;
            for (const Message &m : m_latest.all()) {
                if (m.payload.isEmpty())
                    clearings.put(m);
            }
            m_latest = clearings;
            for (auto &[key, s] : m_stations) {
                s.discovered = false;
                s.available.reset();
            }
        }
        m_config.mqtt = config.mqtt;
        m_password = password;
        m_brokerAway = false;
        m_quickLosses = 0;
        firstAnswerCame();
        startMqtt();
        // The configs again, as the new [mqtt] section has them (default_entity_id).
        for (const auto &[key, s] : m_stations) {
            if (s.discovered)
                publishDiscovery(s);
        }
        result.changes
            << (config.mqtt.broker
                    ? QStringLiteral("reconnecting to %1").arg(config.mqtt.broker->text())
                    : QStringLiteral("no broker"));
    }
    m_config.metrics = config.metrics;

    // The buses, by name.
    QSet<QString> wanted;
    for (const BusConfig &b : config.buses)
        wanted.insert(b.name);
    QStringList gone;
    for (const BusConfig &b : std::as_const(m_config.buses)) {
        if (!wanted.contains(b.name)) {
            removeBus(b.name);
            gone << b.name;
        }
    }
    if (!gone.isEmpty())
        result.changes << QStringLiteral("stopped bus %1").arg(gone.join(QStringLiteral(", ")));
    for (const BusConfig &b : config.buses) {
        BusPoller *old = busNamed(b.name);
        if (!old) {
            addBus(b);
            m_buses.back()->start();
            result.changes << QStringLiteral("started %1").arg(busText(b, m_buses.back()->port()));
        } else if (!samePolling(old->config(), b)) {
            removeBus(b.name, b.stations);
            addBus(b);
            m_buses.back()->start();
            result.changes
                << QStringLiteral("restarted %1").arg(busText(b, m_buses.back()->port()));
        } else if (old->config().rooms != b.rooms) {
            old->setConfig(b);
            setRooms(b);
            result.changes << QStringLiteral("bus %1: rooms from %2").arg(b.name, b.labels);
        } else {
            old->setConfig(b);
        }
    }
    // The buses in the file's order, for the figures.
    std::stable_sort(m_buses.begin(), m_buses.end(), [&config](const auto &a, const auto &b) {
        const auto place = [&config](const QString &name) {
            for (qsizetype i = 0; i < config.buses.size(); ++i) {
                if (config.buses[i].name == name)
                    return i;
            }
            return config.buses.size();
        };
        return place(a->config().name) < place(b->config().name);
    });
    m_config.buses = config.buses;
    if (!stale.isEmpty())
        result.changes << QStringLiteral("cleared from the broker %1").arg(clearedText(stale));
    return result;
}

void Monitor::onBrokerConnected()
{
    qCDebug(lcMonitor) << "broker connected: status and" << m_latest.size() << "latest messages";
    m_brokerAway = false;
    m_connectedClock.start();
    if (m_quickLosses < kQuickLossesSaid)
        m_console.note(QStringLiteral("co2ctl: monitor: connected to the broker %1")
                           .arg(m_config.mqtt.broker->text()));
    m_holds.start(kQuickLossMs);
    // The status first, then the configs, then the states and the rest, each once.
    const QString status = statusTopic(m_config.mqtt.topicPrefix);
    m_mqtt->publish({status, kOnline, true});
    if (!m_announced.contains(status)) {
        m_announced.insert(status);
        m_saveAnnounced.start(kSaveAnnouncedMs);
    }
    m_online = true;
    const QString discovery = m_config.mqtt.discoveryPrefix.isEmpty()
                                  ? QString()
                                  : m_config.mqtt.discoveryPrefix + QLatin1Char('/');
    const auto isConfig = [&discovery](const Message &m) {
        return !discovery.isEmpty() && m.topic.startsWith(discovery)
               && m.topic.endsWith(QLatin1String("/config"));
    };
    for (const Message &m : m_latest.all()) {
        if (isConfig(m))
            m_mqtt->publish(m);
    }
    for (const Message &m : m_latest.all()) {
        if (!isConfig(m))
            m_mqtt->publish(m);
    }
    m_latest.removeCleared();
}

void Monitor::publish(const Message &message)
{
    if (!m_config.mqtt.broker)
        return;
    const bool clearing = message.payload.isEmpty();
    if (clearing == m_announced.contains(message.topic)) {
        if (clearing)
            m_announced.remove(message.topic);
        else
            m_announced.insert(message.topic);
        if (m_store && !m_saveAnnounced.isActive())
            m_saveAnnounced.start(kSaveAnnouncedMs);
    }
    m_latest.put(message);
    if (m_online && m_mqtt)
        m_mqtt->publish(message);
}

void Monitor::publishDiscovery(const Station &s)
{
    if (!m_config.mqtt.broker || m_config.mqtt.discoveryPrefix.isEmpty())
        return;
    for (const Message &m :
         discoveryMessages(m_config.mqtt.discoveryPrefix, m_config.mqtt.topicPrefix,
                           {s.figures.bus, s.figures.station, s.figures.room}, m_origin,
                           m_config.mqtt.defaultEntityId))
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
    if (m_config.mqtt.broker)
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

int runMonitor(const QString &configFile, bool checkOnly, bool probe, Console &console,
               StopRequest &stop, const ports::ComMapping &mapping)
{
    const ConfigFiles files = readConfigFiles(configFile, mapping);
    for (const QString &w : files.warnings)
        console.error(QStringLiteral("monitor: warning: %1").arg(w));
    if (!files.errors.isEmpty()) {
        for (const QString &e : files.errors)
            console.error(e);
        return 2;
    }
    const TargetOf target = [&mapping](const QString &port) { return targetOf(port, mapping); };
    if (checkOnly) {
        for (const QString &w : clientIdClashes(configFile, files.config))
            console.error(QStringLiteral("monitor: warning: %1").arg(w));
        for (const QString &line : describeConfig(files.config, target))
            console.row((line + QLatin1Char('\n')).toUtf8());
        return probe ? probeConfig(files.config, files.password, mapping, console, stop) : 0;
    }

    // From here a SIGHUP asks for a reload; one that comes during the start waits for it.
    ReloadRequest reload;
    Monitor monitor(files.config, files.password, mapping, console);
    monitor.keepAnnouncedIn(AnnouncedStore(configFile));
    if (const int status = monitor.start())
        return status;
    int status = 0;
    QEventLoop loop;
    QObject::connect(&stop, &StopRequest::stopRequested, &loop, &QEventLoop::quit);
    QObject::connect(&monitor, &Monitor::refusedAtStart, &loop, [&] {
        status = 3;
        loop.quit();
    });
    // A reload may wait for the broker's acknowledgements with the event loop running: a
    // SIGHUP meanwhile is taken once it is done, not inside it.
    bool reloading = false;
    bool askedAgain = false;
    std::function<void()> reloadNow;
    QObject::connect(&reload, &ReloadRequest::reloadRequested, &loop, [&] {
        if (reloading) {
            askedAgain = true;
            return;
        }
        reloading = true;
        reloadNow();
        reloading = false;
        if (std::exchange(askedAgain, false))
            QTimer::singleShot(0, &loop, [&reload] { emit reload.reloadRequested(); });
    });
    reloadNow = [&] {
        const ConfigFiles again = readConfigFiles(configFile, mapping);
        for (const QString &w : again.warnings)
            console.error(QStringLiteral("monitor: warning: %1").arg(w));
        if (!again.errors.isEmpty()) {
            for (const QString &e : again.errors)
                console.error(e);
            console.error(QStringLiteral("monitor: %1 not reloaded: %2 mistake%3 above; going "
                                         "on as before")
                              .arg(configFile)
                              .arg(again.errors.size())
                              .arg(again.errors.size() == 1 ? "" : "s"));
            return;
        }
        const Monitor::Reload r = monitor.reload(again.config, again.password);
        if (r.refusal) {
            console.error(QStringLiteral("monitor: %1 not reloaded: %2; going on as before")
                              .arg(configFile, *r.refusal));
            return;
        }
        console.note(QStringLiteral("co2ctl: monitor: reloaded %1: %2")
                         .arg(configFile, r.changes.isEmpty()
                                              ? QStringLiteral("nothing changed")
                                              : r.changes.join(QStringLiteral("; "))));
    };
    if (!stop.requested())
        loop.exec();
    monitor.stop();
    return status;
}

} // namespace monitor
