#pragma once

// co2ctl monitor at work: the buses (bus_poller.h) feed readings into the stations' state;
// each reading goes to the broker (mqtt_client.h) as the station's state and availability,
// with Home Assistant's discovery configs when a station first answers; the figures behind
// /metrics (metrics_server.h) are read from the same state.
//
//   BusPoller --exchanged/roundEnded/lineAway--> Monitor --publish--> MqttClient
//                                                 |  \--latest message per topic (again on return)
//                                                 \--figures--> MetricsServer
//
// While the broker is away polling goes on; what waits for it is the latest message of each
// topic, sent again with the status when it comes back.
//
// A reload (SIGHUP) hands the monitor a new configuration: buses whose polling did not change
// go on without a gap, new ones start, removed ones stop; a changed [mqtt] section
// reconnects, a changed [metrics] address rebinds; changed rooms rename their devices.
// What the configuration no longer has (a removed bus's or station's topics, the topics
// under a moved prefix) is cleared from the broker with empty retained messages, at a reload
// and at the start, for what the run before announced (announced_topics.h).
//
// The broker hears the monitor's status first after each connect, then the configs, then
// the states: a reading that comes meanwhile waits with the others.

#include "announced_store.h"
#include "bus_poller.h"
#include "latest_messages.h"
#include "metrics_text.h"
#include "monitor_config.h"
#include "mqtt_messages.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <map>
#include <memory>

namespace ports {
class ComMapping;
}
namespace cli {
class StopRequest;
}
namespace output {
class Console;
}

namespace monitor {

class MetricsServer;
class MqttClient;

class Monitor : public QObject
{
    Q_OBJECT

public:
    // password: from the password file, when there is one.
    Monitor(const Config &config, const QByteArray &password, const ports::ComMapping &mapping,
            output::Console &console, QObject *parent = nullptr);
    ~Monitor() override;

    // Keeps the list of the retained topics it announced in store, read at start().
    void keepAnnouncedIn(const AnnouncedStore &store);

    // Starts the endpoint, the buses and the connection to the broker, and says so. 0, or 3
    // when the endpoint's address cannot be listened on. Polling begins at once, whatever
    // the broker does; a broker that refuses the login at its first answer ends the monitor
    // through refusedAtStart().
    int start();
    // Stops the buses, publishes offline and disconnects.
    void stop();

    struct Reload
    {
        std::optional<QString> refusal; // why the new configuration was not taken
        QStringList changes;            // what changed, for people; empty: nothing
    };
    // Changes over to config, or, when that cannot be done whole (the new metrics address
    // cannot be listened on), stays as it is and says why.
    Reload reload(const Config &config, const QByteArray &password);

    Figures figures() const;

signals:
    // The broker refused the login at its first answer: a mistake in the configuration,
    // where a refusal later is the broker's doing. The exit status is 3.
    void refusedAtStart();

private:
    struct Station
    {
        StationFigures figures;
        int missedRounds = 0;
        bool answeredThisRound = false;
        bool discovered = false;
        std::optional<bool> available; // what the availability topic says; none: not yet
    };

    Station &station(const QString &bus, int number);
    BusPoller *busNamed(const QString &name) const;
    void addBus(const BusConfig &config);
    // Stops the bus and deletes it; the stations that keep (a changed bus keeps those it
    // still polls) stay, the others go offline and out of the figures.
    void removeBus(const QString &name, const QList<int> &keep = {});
    void setRooms(const BusConfig &config);
    void startMqtt();
    void onExchanged(const BusPoller &bus, int number, const exchange::Outcome &outcome,
                     const QDateTime &time);
    void onRoundEnded(const BusPoller &bus);
    void onLineAway(const BusPoller &bus, const QString &reason, int pauseMs);
    void setAvailable(Station &s, bool available);
    void publishDiscovery(const Station &s);
    void publish(const Message &message);
    void onBrokerConnected();
    void onBrokerLost(const QString &reason);
    void firstAnswerCame();
    // Clears the announced topics that configured lacks; the topics cleared.
    QStringList clearStale(const QSet<QString> &configured);
    void saveAnnounced();

    Config m_config;
    QByteArray m_password;
    const ports::ComMapping &m_mapping;
    output::Console &m_console;
    std::unique_ptr<MqttClient> m_mqtt;
    std::unique_ptr<MetricsServer> m_metrics;
    std::vector<std::unique_ptr<BusPoller>> m_buses;
    std::map<std::pair<QString, int>, Station> m_stations;
    std::map<QString, ExchangeTimes> m_times;
    std::map<QString, bool> m_lineAway;
    LatestMessages m_latest;
    Origin m_origin;
    QTimer m_firstAnswer; // how long the start waits before it says the broker is away
    bool m_awaitingFirstAnswer = false;
    bool m_brokerAway = false; // said so; the next connection says it is back
    // The status went out on this connection: messages go straight to the broker, not only
    // into m_latest.
    bool m_online = false;
    // Connections the broker closed right after they were made, in a row: another client
    // with the same client id takes the connection over each time.
    int m_quickLosses = 0;
    QElapsedTimer m_connectedClock;
    QTimer m_holds; // a connection that lasts has its return said
    // The retained topics with a payload of the monitor's on the broker, as far as it knows.
    QSet<QString> m_announced;
    std::optional<AnnouncedStore> m_store;
    QTimer m_saveAnnounced;
    bool m_storeFailed = false; // said once
};

// co2ctl monitor --config FILE [--check [--probe]]: reads the files, says what is wrong (exit
// 2) or what it would do (--check; with --probe, what it reaches), else runs until SIGINT or
// SIGTERM, reading them again on SIGHUP.
int runMonitor(const QString &configFile, bool checkOnly, bool probe, output::Console &console,
               cli::StopRequest &stop, const ports::ComMapping &mapping);

} // namespace monitor
