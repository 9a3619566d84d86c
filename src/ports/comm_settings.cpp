#include "comm_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <limits>

namespace ports {

namespace {

std::optional<qint16> toInt16(const QString &digits)
{
    bool ok = false;
    const int value = digits.toInt(&ok);
    using Limits = std::numeric_limits<qint16>;
    if (!ok || value < Limits::min() || value > Limits::max())
        return std::nullopt;
    return qint16(value);
}

// Two numbers at most a few characters long: a longer file has nothing more to say.
constexpr qint64 kReadLimit = 4096;

} // namespace

std::optional<CommSettings> parseCommSet(const QByteArray &content)
{
    // number, comma or line end, number, then a comma, a line end or the end of the file
    static const QRegularExpression form(
        QStringLiteral("^[ \\t]*([+-]?[0-9]+)[ \\t]*(?:,|\\r\\n|\\n|\\r)"
                       "[ \\t]*([+-]?[0-9]+)[ \\t]*(?:[,\\r\\n]|$)"));
    const auto match = form.match(QString::fromLatin1(content));
    if (!match.hasMatch())
        return std::nullopt;
    const auto port = toInt16(match.captured(1));
    const auto rate = toInt16(match.captured(2));
    if (!port || !rate)
        return std::nullopt;
    return CommSettings{*port, *rate};
}

QByteArray formatCommSet(const CommSettings &settings)
{
    return QByteArray::number(settings.commNum) + ',' + QByteArray::number(settings.commRate)
           + "\r\n";
}

QString commSetPath(const QString &toolDir)
{
    return QDir(toolDir).filePath(QStringLiteral("comm.set"));
}

CommSettings readCommSet(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return kFirstStartSettings;
    return parseCommSet(file.read(kReadLimit)).value_or(kFirstStartSettings);
}

std::optional<QString> writeCommSet(const QString &path, const CommSettings &settings)
{
    // An installed tool's settings folder does not exist before its first save. Should it not
    // be made (a file in its place), opening below fails and gives the reason.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    // Where the directory does not let us create the temporary file but comm.set itself is
    // writable, write it in place as a plain file would be.
    file.setDirectWriteFallback(true);
    // Unbuffered, and every byte written before commit(): a disk that fills up takes part of
    // a write without an error, and only the next write reports it. Qt 6.4's commit() does
    // not look at a failure of its own final flush, so buffered bytes that do not fit would
    // leave a cut-off comm.set in place of the old one, reported as success.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return file.errorString();
    const QByteArray bytes = formatCommSet(settings);
    for (qint64 done = 0; done < bytes.size();) {
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0) {
            file.cancelWriting();
            return file.errorString();
        }
        done += written;
    }
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

} // namespace ports
