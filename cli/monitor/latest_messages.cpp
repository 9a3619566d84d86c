/*
 * Keeps one message per topic in a list, with a hash from topic to list position, so that a repeat
 * overwrites in place and keeps its turn.
 */
#include "latest_messages.h"

namespace monitor {

void LatestMessages::put(const Message &message)
{
    const auto found = m_index.constFind(message.topic);
    if (found != m_index.constEnd()) {
        m_messages[*found] = message;
        return;
    }
    m_index.insert(message.topic, m_messages.size());
    m_messages.append(message);
}

void LatestMessages::removeCleared()
{
    const qsizetype removed
        = m_messages.removeIf([](const Message &m) { return m.payload.isEmpty(); });
    if (removed == 0)
        return;
    // Removal moves later messages forward, which makes the stored positions wrong.
    m_index.clear();
    for (qsizetype i = 0; i < m_messages.size(); ++i)
        m_index.insert(m_messages[i].topic, i);
}

} // namespace monitor
