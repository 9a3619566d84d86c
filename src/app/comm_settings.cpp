/*
 * Reads and writes the two numbers of comm.set, and builds that file's path in the tool's
 * directory.
 */
#include "comm_settings.h"

#include <QDir>
#include <QRegularExpression>

#include <limits>

std::optional<CommSettings> parseCommSet(const QByteArray &content)
{
    // The second number must be followed by a comma, a line end or the end of the content, so
    // "4,19200x" gives nothing.
    static const QRegularExpression form(QStringLiteral(
        "^[ \\t]*([+-]?[0-9]+)[ \\t]*(?:,|\\r\\n|\\n|\\r)[ \\t]*([+-]?[0-9]+)[ \\t]*(?:[,\\r\\n]|$)"));
    const auto match = form.match(QString::fromLatin1(content));
    if (!match.hasMatch())
        return std::nullopt;
    bool portOk = false, rateOk = false;
    const int port = match.captured(1).toInt(&portOk);
    const int rate = match.captured(2).toInt(&rateOk);
    constexpr int lo = std::numeric_limits<qint16>::min(), hi = std::numeric_limits<qint16>::max();
    // toInt() fails beyond int, and the limits then narrow to 16 bits: 38400 is over 32767 and is
    // rejected.
    if (!portOk || !rateOk || port < lo || port > hi || rate < lo || rate > hi)
        return std::nullopt;
    return CommSettings{qint16(port), qint16(rate)};
}

QByteArray formatCommSet(const CommSettings &settings)
{
    return QByteArray::number(settings.commNum) + ',' + QByteArray::number(settings.commRate) + "\r\n";
}

QString commSetPath(const QString &toolDir)
{
    return QDir(toolDir).filePath(QStringLiteral("comm.set"));
}
