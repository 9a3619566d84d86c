/*
 * Builds MQTT topics and payloads as plain values; nothing here connects or sends. One sensor
 * table drives the state's JSON, the discovery topics and the discovery configs, so the key a
 * config's template reads is the key the state carries. The topic functions also supply the state
 * and availability topics named inside each config, which keeps both sides in step when a level
 * changes. discoveryTopics and discoveryMessages walk the table in the same order and give the
 * same topics for the same station.
 */
#include "mqtt_messages.h"

#include "record/table_rows.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace monitor {

namespace {

// Ties one measured quantity to its names in the topics, in the state and in Home Assistant.
// jsonKey is used on both sides, as the key written and as the key the template reads.
struct SensorKind
{
    module::Quantity quantity;
    const char *object;  // the discovery topic's last level, and the unique id's end
    const char *jsonKey; // in the state payload
    const char *name;    // the entity's name in Home Assistant
    const char *deviceClass;
    const char *unit;
};

// The order here is the order of the JSON keys and of the discovery messages. Changing an object
// changes both the config topic and the unique id, so a config retained under the old topic is not
// replaced by the new one.
const SensorKind kSensors[] = {
    {module::Quantity::Co2, "co2", "co2_ppm", "CO2", "carbon_dioxide", "ppm"},
    {module::Quantity::Temperature, "temperature", "temperature_c", "Temperature", "temperature",
     "°C"},
    {module::Quantity::Humidity, "humidity", "humidity_rh", "Humidity", "humidity", "%"},
    {module::Quantity::Illuminance, "illuminance", "illuminance_lux", "Illuminance", "illuminance",
     "lx"},
};

// The bus name goes in as it is, with no change of case or characters: bus "Floor-2" and station 3
// give "co2tool_Floor-2_3".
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
    // The values go in without quotes, so textOf has to give text that is a valid JSON number.
    for (const SensorKind &s : kSensors) {
        const QString text = measurement.textOf(s.quantity);
        // A missing quantity keeps its key with null, so each payload has the same set of keys and
        // a template finds its own.
        json += ",\"" + QByteArray(s.jsonKey) + "\":" + (text.isEmpty() ? "null" : text.toUtf8());
    }
    return json + '}';
}

QString entityIdSlug(const QString &text)
{
    QString slug;
    // Set by a dropped character and written as "_" only once a kept one follows. That folds "--"
    // into one "_" and leaves none at the end; the test for an empty slug leaves none at the
    // start.
    bool gap = false;
    for (const QChar c : text.toLower()) {
        // Plain ASCII ranges, not isLetterOrNumber: an accented letter counts as a gap, so "Büro
        // 1" becomes "b_ro_1".
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) {
            if (gap && !slug.isEmpty())
                slug += QLatin1Char('_');
            slug += c;
            gap = false;
        } else {
            gap = true;
        }
    }
    return slug;
}

namespace {

// The one place that spells a config topic, used for the list of topics and for the messages
// themselves.
QString discoveryTopic(const QString &discoveryPrefix, const QString &node, const char *object)
{
    return QStringLiteral("%1/sensor/%2/%3/config")
        .arg(discoveryPrefix, node, QLatin1String(object));
}

} // namespace

QStringList discoveryTopics(const QString &discoveryPrefix, const QString &bus, int station)
{
    QStringList topics;
    for (const SensorKind &s : kSensors)
        topics << discoveryTopic(discoveryPrefix, nodeId(bus, station), s.object);
    return topics;
}

// Builds what the four configs share once (device, origin, availability), then adds each sensor's
// own part. The same identifier in each config is what makes Home Assistant group the sensors
// under one device.
QList<Message> discoveryMessages(const QString &discoveryPrefix, const QString &prefix,
                                 const StationName &station, const Origin &origin,
                                 bool suggestEntityId)
{
    const QString &bus = station.bus;
    const QString node = nodeId(bus, station.station);
    // A labelled station is its room in Home Assistant, and goes to that room's area when
    // Home Assistant first sees it; its bus and station stay in sight in the model.
    QJsonObject device{{QStringLiteral("identifiers"), QJsonArray{node}}};
    if (station.room.isEmpty()) {
        device[QStringLiteral("name")]
            = QStringLiteral("CO2 module %1 station %2").arg(bus).arg(station.station);
        device[QStringLiteral("model")] = QStringLiteral("Infrared CO2 sensor module (Modbus RTU)");
    } else {
        device[QStringLiteral("name")] = station.room;
        device[QStringLiteral("model")]
            = QStringLiteral("CO2 module on bus %1, station %2").arg(bus).arg(station.station);
        device[QStringLiteral("suggested_area")] = station.room;
    }
    QJsonObject from{{QStringLiteral("name"), origin.name}};
    // An empty version or link leaves its key out instead of sending an empty text.
    if (!origin.swVersion.isEmpty())
        from[QStringLiteral("sw_version")] = origin.swVersion;
    if (!origin.supportUrl.isEmpty())
        from[QStringLiteral("support_url")] = origin.supportUrl;
    // With the mode "all" below, a sensor counts as available only while both topics say online:
    // the monitor's own and the station's.
    const QJsonArray availability{
        QJsonObject{{QStringLiteral("topic"), statusTopic(prefix)}},
        QJsonObject{{QStringLiteral("topic"), availabilityTopic(prefix, bus, station.station)}},
    };
    QList<Message> messages;
    for (const SensorKind &s : kSensors) {
        const QString object = QLatin1String(s.object);
        // Keeps the bus name's case and characters; only the suggested entity id below goes
        // through entityIdSlug.
        const QString uniqueId = node + QLatin1Char('_') + object;
        QJsonObject config{
            {QStringLiteral("name"), QLatin1String(s.name)},
            {QStringLiteral("unique_id"), uniqueId},
            {QStringLiteral("state_topic"), stateTopic(prefix, bus, station.station)},
            {QStringLiteral("value_template"),
             QStringLiteral("{{ value_json.%1 }}").arg(QLatin1String(s.jsonKey))},
            {QStringLiteral("device_class"), QLatin1String(s.deviceClass)},
            {QStringLiteral("unit_of_measurement"), QString::fromUtf8(s.unit)},
            {QStringLiteral("state_class"), QStringLiteral("measurement")},
            {QStringLiteral("availability"), availability},
            {QStringLiteral("availability_mode"), QStringLiteral("all")},
            {QStringLiteral("device"), device},
            {QStringLiteral("origin"), from},
        };
        if (suggestEntityId)
            config[QStringLiteral("default_entity_id")]
                = QStringLiteral("sensor.") + entityIdSlug(uniqueId);
        // Retained, so that a Home Assistant that subscribes later still gets the config from the
        // broker.
        messages.append({discoveryTopic(discoveryPrefix, node, s.object),
                         QJsonDocument(config).toJson(QJsonDocument::Compact), true});
    }
    return messages;
}

} // namespace monitor
