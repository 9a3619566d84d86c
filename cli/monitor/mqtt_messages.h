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

// The four retained sensor configs that make a station one device with four sensors in
// Home Assistant.
QList<Message> discoveryMessages(const QString &discoveryPrefix, const QString &prefix,
                                 const QString &bus, int station);

} // namespace monitor
