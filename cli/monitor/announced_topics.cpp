#include "announced_topics.h"

#include "mqtt_messages.h"

#include <QRegularExpression>

#include <algorithm>

namespace monitor {

QSet<QString> configuredTopics(const Config &config)
{
    QSet<QString> topics;
    const MqttConfig &mqtt = config.mqtt;
    if (!mqtt.broker)
        return topics;
    topics.insert(statusTopic(mqtt.topicPrefix));
    for (const BusConfig &bus : config.buses) {
        for (const int station : bus.stations) {
            topics.insert(stateTopic(mqtt.topicPrefix, bus.name, station));
            topics.insert(availabilityTopic(mqtt.topicPrefix, bus.name, station));
            if (!mqtt.discoveryPrefix.isEmpty()) {
                for (const QString &t : discoveryTopics(mqtt.discoveryPrefix, bus.name, station))
                    topics.insert(t);
            }
        }
    }
    return topics;
}

QStringList staleTopics(const QSet<QString> &announced, const QSet<QString> &configured)
{
    QStringList stale;
    for (const QString &topic : announced) {
        if (!configured.contains(topic))
            stale << topic;
    }
    std::sort(stale.begin(), stale.end());
    return stale;
}

QByteArray announcedFileText(const QSet<QString> &topics)
{
    QStringList sorted(topics.begin(), topics.end());
    std::sort(sorted.begin(), sorted.end());
    QByteArray text = "# The retained topics co2ctl monitor published; cleared when the "
                      "configuration no longer has them.\n";
    for (const QString &topic : std::as_const(sorted))
        text += topic.toUtf8() + '\n';
    return text;
}

QSet<QString> readAnnouncedFile(QByteArrayView text)
{
    QSet<QString> topics;
    for (const QString &line : QString::fromUtf8(text).split(QLatin1Char('\n'))) {
        const QString topic = line.trimmed();
        if (!topic.isEmpty() && !topic.startsWith(QLatin1Char('#')))
            topics.insert(topic);
    }
    return topics;
}

QString clearedText(const QStringList &topics)
{
    static const QRegularExpression stationTopic(
        QStringLiteral("([A-Za-z0-9_-]+)/([0-9]+)/(?:state|availability)$"));
    QStringList stations;
    bool status = false;
    for (const QString &topic : topics) {
        if (const auto m = stationTopic.match(topic); m.hasMatch()) {
            const QString station = m.captured(1) + QLatin1Char('/') + m.captured(2);
            if (!stations.contains(station))
                stations << station;
        } else if (topic.endsWith(QLatin1String("/status"))) {
            status = true;
        }
    }
    QStringList parts;
    constexpr qsizetype kShown = 5;
    for (qsizetype i = 0; i < std::min(stations.size(), kShown); ++i)
        parts << stations[i];
    if (stations.size() > kShown)
        parts << QStringLiteral("%1 more stations").arg(stations.size() - kShown);
    if (status)
        parts << QStringLiteral("a status");
    return QStringLiteral("%1 retained topic%2%3")
        .arg(topics.size())
        .arg(topics.size() == 1 ? "" : "s")
        .arg(parts.isEmpty() ? QString()
                             : QStringLiteral(" (%1)").arg(parts.join(QStringLiteral(", "))));
}

} // namespace monitor
