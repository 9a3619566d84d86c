#pragma once

// The retained topics a monitor leaves on the broker, and which of them a configuration no
// longer has. A station removed from the configuration (its bus gone, its number taken out,
// the topic prefix moved) would otherwise stay in Home Assistant as a device that never
// answers: its configs and its last state stay retained. The monitor clears each such topic
// with an empty retained message, at a reload and, for what the run before published, at
// its start: it keeps the list of the topics it announced in its state folder.

#include "monitor_config.h"

#include <QByteArray>
#include <QSet>
#include <QStringList>

namespace monitor {

// Every retained topic the configuration may publish: the status, and each station's state,
// availability and (with discovery) its four configs. None without a broker.
QSet<QString> configuredTopics(const Config &config);

// The topics of announced that configured lacks, sorted.
QStringList staleTopics(const QSet<QString> &announced, const QSet<QString> &configured);

// The file of announced topics: a comment line, then a topic a line.
QByteArray announcedFileText(const QSet<QString> &topics);
QSet<QString> readAnnouncedFile(QByteArrayView text);

// "6 retained topics (lab/3)", "13 retained topics (lab/3, lab/4, and a status)": what
// cleared topics were, in short, by the stations whose state or availability they held.
QString clearedText(const QStringList &topics);

} // namespace monitor
