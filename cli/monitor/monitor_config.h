#pragma once

// The monitor's configuration file, an INI file:
//
//   [mqtt]      broker, client_id, username, password_file, ca_file, topic_prefix,
//               discovery_prefix
//   [metrics]   listen
//   [bus.NAME]  port, baud, stations, interval, timeout, retries   (one section per bus)
//
// Read by a reader of its own rather than QSettings, which cannot say on which line a
// mistake is. A pure function of the file's bytes: the configuration, or every mistake
// found with its line and key, so that one run of --check lists them all.
//
// The grammar: "[section]" lines, "key = value" lines, blank lines and comments (a line
// starting with ; or #, and the rest of a line from a ; or # that follows a blank). Keys
// and sections may appear once; unknown ones are mistakes, since a mistyped key would
// otherwise be silently ignored.

#include <QByteArrayView>
#include <QHostAddress>
#include <QList>
#include <QString>

#include <optional>

namespace monitor {

// The metrics endpoint's port when the file names none. Picked from Prometheus's exporter
// range 9100-9999; the README says why this one.
inline constexpr int kDefaultMetricsPort = 9787;

struct BrokerAddress
{
    bool tls = false; // mqtts://
    QString host;
    int port = 1883; // 8883 for mqtts://

    QString text() const; // "mqtt://127.0.0.1:1883"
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
};

struct ListenAddress
{
    QHostAddress host;
    int port = 0;

    QString text() const; // "127.0.0.1:9787", "[::1]:9787"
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
    int line = 0; // where its section starts, for messages
};

struct Config
{
    MqttConfig mqtt;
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

// hostName makes the default client id, "co2tool-HOSTNAME".
ConfigReading readConfig(QByteArrayView text, const QString &hostName);

// "monitor.ini:12: timeout: wants 10-60000 ms, not \"5\""
QString errorText(const QString &file, const ConfigError &error);

// "mqtt://host:1883", "mqtts://host" (port 8883), "[::1]:1883" forms; nothing when wrong.
std::optional<BrokerAddress> parseBrokerAddress(const QString &text);
// "127.0.0.1:9787", "[::1]:9787", "0.0.0.0:9787", "localhost:9787"; nothing when wrong.
std::optional<ListenAddress> parseListenAddress(const QString &text);

// What a run would do, for --check: one line per broker, endpoint and bus.
QStringList describeConfig(const Config &config);

} // namespace monitor
