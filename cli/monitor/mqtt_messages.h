#pragma once

// What the monitor publishes, as pure functions: topics, the state's JSON, Home Assistant's
// discovery configs. TOPIC is the configured prefix, BUS a bus's name, STATION a number:
//
//   TOPIC/status                      online / offline (the last will)      retained
//   TOPIC/BUS/STATION/state           {"time":...,"co2_ppm":...,...}         retained
//   TOPIC/BUS/STATION/availability    online / offline                       retained
//   DISCOVERY/sensor/co2tool_BUS_STATION/{co2,temperature,humidity,illuminance}/config
//
// Every message is sent at QoS 1.
//
// The discovery configs are Home Assistant's per-component form, which every version since
// discovery began reads: a retained config per sensor. Each suggests its entity id with
// default_entity_id (sensor.co2tool_BUS_STATION_co2; Home Assistant 2025.10 and later, where
// object_id stopped being read), and says who published it in an origin.

#include "module/measurement.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace monitor {

struct Message
{
    QString topic;
    QByteArray payload;
    bool retain = true;

    friend bool operator==(const Message &, const Message &) = default;
};

inline constexpr int kQos = 1;

inline const QByteArray kOnline = QByteArrayLiteral("online");
inline const QByteArray kOffline = QByteArrayLiteral("offline");

QString statusTopic(const QString &prefix);
QString stateTopic(const QString &prefix, const QString &bus, int station);
QString availabilityTopic(const QString &prefix, const QString &bus, int station);
// Where Home Assistant says it (re)started: DISCOVERY/status.
QString homeAssistantStatusTopic(const QString &discoveryPrefix);

// {"time":"2026-12-16T09:15:02.125+01:00","co2_ppm":450,"temperature_c":23.50,
//  "humidity_rh":45.00,"illuminance_lux":300}: the values exactly as the registers give
// them; a quantity the reading lacks is null.
QByteArray statePayload(const QDateTime &time, const module::Measurement &measurement);

// Who published a discovery config, for Home Assistant's log.
struct Origin
{
    QString name = QStringLiteral("co2tool");
    QString swVersion;
    QString supportUrl;
};

// A station as Home Assistant names it: its bus and number, and the room the labels file
// gives it (empty: none). A labelled station's device is named after its room.
struct StationName
{
    QString bus;
    int station = 0;
    QString room;
};

// Home Assistant's entity id for an object id: lower case, each run of other characters than
// letters and digits one "_", none at either end ("co2tool_Floor-2_3_co2" is
// "co2tool_floor_2_3_co2"), as Home Assistant itself makes them.
QString entityIdSlug(const QString &text);

// The four retained sensor configs that make a station one device with four sensors in
// Home Assistant. suggestEntityId: with default_entity_id (sensor.co2tool_BUS_STATION_co2);
// without it Home Assistant makes the entity ids from the names.
QList<Message> discoveryMessages(const QString &discoveryPrefix, const QString &prefix,
                                 const StationName &station, const Origin &origin,
                                 bool suggestEntityId = true);
// Their topics.
QStringList discoveryTopics(const QString &discoveryPrefix, const QString &bus, int station);

} // namespace monitor
