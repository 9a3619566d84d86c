#pragma once

// The latest message of each topic, in the order the topics first came. What the broker is
// sent again when it comes back: a broker that restarted without its store has lost the
// retained states, and Home Assistant shows what is retained. A later message on a topic
// replaces the earlier one, so the store holds one message per topic however long the broker
// stays away.

#include "mqtt_messages.h"

#include <QHash>
#include <QList>

namespace monitor {

class LatestMessages
{
public:
    void put(const Message &message);
    // Forgets the empty messages, which clear their topics, once they went out.
    void removeCleared();
    const QList<Message> &all() const { return m_messages; }
    qsizetype size() const { return m_messages.size(); }

private:
    QList<Message> m_messages;
    QHash<QString, qsizetype> m_index; // topic -> place in m_messages
};

} // namespace monitor
