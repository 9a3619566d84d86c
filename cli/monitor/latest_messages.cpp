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

} // namespace monitor
