#include "announced_store.h"

#include "announced_topics.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace monitor {

namespace {

QString stateFolder()
{
    const QString systemd = qEnvironmentVariable("STATE_DIRECTORY");
    if (!systemd.isEmpty())
        return systemd.section(QLatin1Char(':'), 0, 0); // the first of several
    const QString xdg = qEnvironmentVariable("XDG_STATE_HOME");
    if (!xdg.isEmpty())
        return xdg + QStringLiteral("/co2tool");
    return QDir::homePath() + QStringLiteral("/.local/state/co2tool");
}

} // namespace

AnnouncedStore::AnnouncedStore(const QString &configFile)
{
    const QFileInfo info(configFile);
    const QByteArray hash = QCryptographicHash::hash(info.absoluteFilePath().toUtf8(),
                                                     QCryptographicHash::Sha1);
    m_path = QStringLiteral("%1/monitor-%2-%3.topics")
                 .arg(stateFolder(), info.completeBaseName(),
                      QString::fromLatin1(hash.toHex().left(8)));
}

QSet<QString> AnnouncedStore::load() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return readAnnouncedFile(file.readAll());
}

std::optional<QString> AnnouncedStore::save(const QSet<QString> &topics) const
{
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(folder))
        return QStringLiteral("cannot make the folder %1").arg(folder);
    QSaveFile file(m_path);
    const QByteArray text = announcedFileText(topics);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        return QStringLiteral("cannot write %1: %2").arg(m_path, file.errorString());
    return std::nullopt;
}

} // namespace monitor
