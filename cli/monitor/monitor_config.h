#pragma once

// The monitor's configuration file, an INI file:
//
//   [mqtt]      broker, client_id, username, password_file, ca_file, topic_prefix,
//               discovery_prefix, default_entity_id, reconnect_max
//   [metrics]   listen
//   [bus.NAME]  port, baud, stations, interval, timeout, retries, labels   (one per bus)
//
// Read by a reader of its own rather than QSettings, which cannot say on which line a
// mistake is. A pure function of the file's bytes: the configuration, or every mistake
// found with its line and key, so that one run of --check lists them all.
//
// The grammar: "[section]" lines, "key = value" lines, blank lines and comments (a line
// starting with ; or #, and the rest of a line from a ; or # that follows a blank). Keys
// and sections may appear once; unknown ones are mistakes, since a mistyped key would
// otherwise be silently ignored.

#include "exchange/serial_target.h"

#include <QByteArrayView>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

namespace monitor {

// The metrics endpoint's port when the file names none. Picked from Prometheus's exporter
// range 9100-9999; docs/monitoring.md ("The metrics port, 9787") says why this one.
inline constexpr int kDefaultMetricsPort = 9787;

struct BrokerAddress
{
    bool tls = false; // mqtts://
    QString host;
    int port = 1883; // 8883 for mqtts://

    QString text() const; // "mqtt://127.0.0.1:1883"

    friend bool operator==(const BrokerAddress &, const BrokerAddress &) = default;
};

struct MqttConfig
{
    std::optional<BrokerAddress> broker; // none: no MQTT
    QString clientId;
    QString username;
    QString passwordFile;
    QString caFile;
    QString topicPrefix = QStringLiteral("co2tool");
    QString discoveryPrefix = QStringLiteral("homeassistant"); // empty: no discovery
    // Whether the discovery configs suggest entity ids (default_entity_id); without it Home
    // Assistant makes them from the device's and the sensor's names.
    bool defaultEntityId = true;
    int reconnectMaxMs = 10000; // the longest pause between attempts to reach the broker

    friend bool operator==(const MqttConfig &, const MqttConfig &) = default;
};

struct ListenAddress
{
    QHostAddress host;
    int port = 0;

    QString text() const; // "127.0.0.1:9787", "[::1]:9787"

    friend bool operator==(const ListenAddress &, const ListenAddress &) = default;
};

struct BusConfig
{
    QString name;
    QString port; // as written: COM5, a device path, a network address
    int baud = 9600;
    QList<int> stations;
    int intervalMs = 10000;
    int timeoutMs = 300;
    int retries = 1;
    // The stations' rooms: a CSV file as survey takes with --labels (station,label, and
    // port for a file that names several buses), its path as written: relative to the
    // configuration's folder. Empty: none.
    QString labels;
    QMap<int, QString> rooms; // read from labels by whoever reads the files (config_files.h)
    int line = 0;             // where its section starts, for messages
    int portLine = 0;         // where its port and labels keys are, for messages
    int labelsLine = 0;
};

// "1-3,7,9-15": stations in short.
QString stationsText(const QList<int> &stations);

// Whether two buses poll alike: the same port, rate, stations, pace, time-out and retries.
// A bus whose polling did not change keeps polling across a reload.
bool samePolling(const BusConfig &a, const BusConfig &b);

struct Config
{
    MqttConfig mqtt;
    int clientIdLine = 0; // where client_id is given; 0: the default, made by readConfig
    std::optional<ListenAddress> metrics; // none: no endpoint
    QList<BusConfig> buses;
};

struct ConfigError
{
    int line = 0; // 0: the file as a whole
    QString key;  // empty: the line as a whole
    QString message;

    friend bool operator==(const ConfigError &, const ConfigError &) = default;
};

struct ConfigReading
{
    Config config;
    QList<ConfigError> errors; // empty: config holds
};

// The client id of a monitor whose file gives none: "co2tool-HOSTNAME-" and 8 hexadecimal
// digits drawn from the topic prefix and the configuration's path, so that two monitors on
// one machine (two files, or one file's topics moved) never share one, while a monitor that
// starts again takes its own session back.
QString defaultClientId(const QString &hostName, const QString &topicPrefix,
                        const QString &configPath);

// hostName and configPath (the file's absolute path) make the default client id.
ConfigReading readConfig(QByteArrayView text, const QString &hostName,
                         const QString &configPath = {});

// "monitor.ini:12: timeout: wants 10-60000 ms, not \"5\""
QString errorText(const QString &file, const ConfigError &error);

// "mqtt://host:1883", "mqtts://host" (port 8883), "[::1]:1883" forms; nothing when wrong.
std::optional<BrokerAddress> parseBrokerAddress(const QString &text);
// "127.0.0.1:9787", "[::1]:9787", "0.0.0.0:9787", "localhost:9787"; nothing when wrong.
std::optional<ListenAddress> parseListenAddress(const QString &text);

// The device or address a bus's port leads to (COMn through the settings folder's mapping).
using TargetOf = std::function<exchange::PortTarget(const QString &port)>;

// Two buses on one serial line (the same device, or the same rtu+tcp:// or rfc2217:// serial
// server): the second would find its port taken by the first, or both would talk at once on
// one line. Each bus after the first is a mistake that names the other. Modbus TCP gateways
// (tcp://) take several clients and queue their requests, so two buses behind one are fine.
QList<ConfigError> sharedPorts(const Config &config, const TargetOf &targetOf);

// What a run would do, for --check: one line per broker, endpoint and bus.
QStringList describeConfig(const Config &config, const TargetOf &targetOf);

} // namespace monitor
