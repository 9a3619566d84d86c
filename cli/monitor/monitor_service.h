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

#include "bus_poller.h"
#include "latest_messages.h"
#include "metrics_text.h"
#include "monitor_config.h"

#include <QObject>

#include <map>
#include <memory>

class ComMapping;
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
    Monitor(const Config &config, const QByteArray &password, const ComMapping &mapping,
            output::Console &console, QObject *parent = nullptr);
    ~Monitor() override;

    // Connects to the broker and waits for its answer (a few seconds at most), starts the
    // endpoint and the buses. 0, or the exit status of a refusal: 3 when the broker refused
    // the login or the endpoint's address could not be listened on.
    int start();
    // Stops the buses, publishes offline and disconnects.
    void stop();

    Figures figures() const;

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
    void onExchanged(const BusPoller &bus, int number, const exchange::Outcome &outcome,
                     const QDateTime &time);
    void onRoundEnded(const BusPoller &bus);
    void onLineAway(const BusPoller &bus, const QString &reason, int pauseMs);
    void setAvailable(Station &s, bool available);
    void publishDiscovery(const Station &s);
    void publish(const Message &message);
    void onBrokerConnected();

    Config m_config;
    output::Console &m_console;
    std::unique_ptr<MqttClient> m_mqtt;
    std::unique_ptr<MetricsServer> m_metrics;
    std::vector<std::unique_ptr<BusPoller>> m_buses;
    std::map<std::pair<QString, int>, Station> m_stations;
    std::map<QString, ExchangeTimes> m_times;
    std::map<QString, bool> m_lineAway;
    LatestMessages m_latest;
    bool m_saidBrokerAway = false;
};

// co2ctl monitor --config FILE [--check]: reads the file, says what is wrong (exit 2) or
// what it would do (--check), else runs until SIGINT or SIGTERM.
int runMonitor(const QString &configFile, bool checkOnly, output::Console &console,
               cli::StopRequest &stop, const ComMapping &mapping);

} // namespace monitor
