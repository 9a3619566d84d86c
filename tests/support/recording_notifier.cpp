/*
 * Appends each message to a list, then runs the test's hook while a counter marks it as showing.
 */
#include "recording_notifier.h"

void RecordingNotifier::notify(const QString &text, const QString &title, app::NoticeIcon icon)
{
    notices.append({text, title, icon});
    // A counter, not a flag: a notify() made from within onNotify leaves the outer message
    // showing.
    ++m_open;
    if (onNotify)
        onNotify();
    --m_open;
}

QStringList RecordingNotifier::texts() const
{
    QStringList all;
    for (const Notice &n : notices)
        all << n.text;
    return all;
}
