#pragma once

// Where a monitor keeps the list of the retained topics it announced (announced_topics.h),
// so that a start after a change of the configuration can clear what the run before left:
// a file for each configuration in the state folder, $STATE_DIRECTORY (systemd's
// StateDirectory=), else $XDG_STATE_HOME/co2tool, else ~/.local/state/co2tool.

#include <QSet>
#include <QString>

#include <optional>

namespace monitor {

class AnnouncedStore
{
public:
    // configFile: the configuration whose topics are kept; its absolute path names the file.
    explicit AnnouncedStore(const QString &configFile);

    const QString &path() const { return m_path; }
    // The topics kept; none when there is no file yet.
    QSet<QString> load() const;
    // Replaces the file at once (QSaveFile); why not, when it cannot be written.
    std::optional<QString> save(const QSet<QString> &topics) const;

private:
    QString m_path;
};

} // namespace monitor
