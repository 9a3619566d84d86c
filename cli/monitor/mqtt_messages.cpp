#include "mqtt_messages.h"

#include "record/table_rows.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace monitor {

namespace {

struct SensorKind
{
    module::Quantity quantity;
    const char *object;  // the discovery topic's object id, and the unique id's end
    const char *jsonKey; // in the state payload
    const char *name;    // the entity's name in Home Assistant
    const char *deviceClass;
    const char *unit;
};

const SensorKind kSensors[] = {
    {module::Quantity::Co2, "co2", "co2_ppm", "CO2", "carbon_dioxide", "ppm"},
    {module::Quantity::Temperature, "temperature", "temperature_c", "Temperature", "temperature",
     "°C"},
    {module::Quantity::Humidity, "humidity", "humidity_rh", "Humidity", "humidity", "%"},
    {module::Quantity::Illuminance, "illuminance", "illuminance_lux", "Illuminance", "illuminance",
     "lx"},
};

QString nodeId(const QString &bus, int station)
{
    return QStringLiteral("co2tool_%1_%2").arg(bus).arg(station);
}

} // namespace

QString statusTopic(const QString &prefix)
{
    return prefix + QStringLiteral("/status");
}

QString stateTopic(const QString &prefix, const QString &bus, int station)
{
    return QStringLiteral("%1/%2/%3/state").arg(prefix, bus).arg(station);
}

QString availabilityTopic(const QString &prefix, const QString &bus, int station)
{
    return QStringLiteral("%1/%2/%3/availability").arg(prefix, bus).arg(station);
}

QString homeAssistantStatusTopic(const QString &discoveryPrefix)
{
    return discoveryPrefix + QStringLiteral("/status");
}

QByteArray statePayload(const QDateTime &time, const module::Measurement &measurement)
{
    // Written by hand rather than through QJsonObject, which sorts the keys and prints 23.5
    // for the register's 23.50: the time first, and the module's own resolution.
    QByteArray json = "{\"time\":\"" + record::isoTime(time).toUtf8() + '"';
    for (const SensorKind &s : kSensors) {
        const QString text = measurement.textOf(s.quantity);
        json += ",\"" + QByteArray(s.jsonKey) + "\":" + (text.isEmpty() ? "null" : text.toUtf8());
    }
    return json + '}';
}

QList<Message> discoveryMessages(const QString &discoveryPrefix, const QString &prefix,
                                 const QString &bus, int station)
{
    const QString node = nodeId(bus, station);
    const QJsonObject device{
        {QStringLiteral("identifiers"), QJsonArray{node}},
        {QStringLiteral("name"), QStringLiteral("CO2 module %1 station %2").arg(bus).arg(station)},
        {QStringLiteral("model"), QStringLiteral("Infrared CO2 sensor module (Modbus RTU)")},
    };
    const QJsonArray availability{
        QJsonObject{{QStringLiteral("topic"), statusTopic(prefix)}},
        QJsonObject{{QStringLiteral("topic"), availabilityTopic(prefix, bus, station)}},
    };
    QList<Message> messages;
    for (const SensorKind &s : kSensors) {
        const QString object = QLatin1String(s.object);
        const QJsonObject config{
            {QStringLiteral("name"), QLatin1String(s.name)},
            {QStringLiteral("unique_id"), node + QLatin1Char('_') + object},
            {QStringLiteral("object_id"), node + QLatin1Char('_') + object},
            {QStringLiteral("state_topic"), stateTopic(prefix, bus, station)},
            {QStringLiteral("value_template"),
             QStringLiteral("{{ value_json.%1 }}").arg(QLatin1String(s.jsonKey))},
            {QStringLiteral("device_class"), QLatin1String(s.deviceClass)},
            {QStringLiteral("unit_of_measurement"), QString::fromUtf8(s.unit)},
            {QStringLiteral("state_class"), QStringLiteral("measurement")},
            {QStringLiteral("availability"), availability},
            {QStringLiteral("availability_mode"), QStringLiteral("all")},
            {QStringLiteral("device"), device},
        };
        messages.append(
            {QStringLiteral("%1/sensor/%2/%3/config").arg(discoveryPrefix, node, object),
             QJsonDocument(config).toJson(QJsonDocument::Compact), true});
    }
    return messages;
}

} // namespace monitor
