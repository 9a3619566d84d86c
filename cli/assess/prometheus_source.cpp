/*
 * Fetches a window of readings over HTTP and hands them to a FloorHistory one at a time.
 * readInto() cuts the window into spans of a day and stops at the first that fails; readSpan()
 * posts one query, waits for the answer, checks it and walks its series and their samples. The
 * time zone carried by m_now decides both where the window begins and the offset given with each
 * reading. m_named and m_skipped last over all the spans.
 */
#include "prometheus_source.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QTimeZone>

namespace assess {

PrometheusSource::PrometheusSource(QUrl server, int days, QDateTime now)
    : m_server(std::move(server))
    , m_days(days)
    , m_now(std::move(now))
{}

QString PrometheusSource::query()
{
    // The comparison keeps the stations that are down, and unless drops the readings that match
    // one of them by bus and station at the same step. Other labels, such as room, play no part in
    // the match.
    return QStringLiteral("co2tool_co2_ppm unless on(bus, station) (co2tool_up == 0)");
}

QByteArray PrometheusSource::rangeForm(qint64 startSeconds, qint64 endSeconds)
{
    return "query=" + QUrl::toPercentEncoding(query())
           + "&start=" + QByteArray::number(startSeconds) + "&end=" + QByteArray::number(endSeconds)
           + "&step=" + QByteArray::number(kStepSeconds);
}

QUrl PrometheusSource::rangeUrl() const
{
    QUrl url = m_server;
    QString path = url.path();
    // A server path of /prom/ gives /prom/api/v1/query_range; with the slash left on, the joint
    // would have two.
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/api/v1/query_range"));
    return url;
}

std::optional<QString> PrometheusSource::readInto(FloorHistory &floor, const Problem &problem)
{
    // From the local midnight that begins the window's first day to now, a day at a time.
    const QDate first = m_now.date().addDays(-(m_days - 1));
    // Today is one of the days, so 7 days begin at the midnight six days back.
    const qint64 start = QDateTime(first, QTime(0, 0), m_now.timeZone()).toSecsSinceEpoch();
    const qint64 end = m_now.toSecsSinceEpoch() / kStepSeconds * kStepSeconds;
    for (qint64 from = start; from <= end; from += 86400) {
        // A range includes both its ends, so a span stops one step before the next begins and no
        // minute is asked for twice: 1440 steps a span. After a clock change the spans no longer
        // begin at midnight, which does no harm because each reading gets its own offset.
        const qint64 to = qMin(end, from + 86400 - kStepSeconds);
        if (auto error = readSpan(from, to, floor, problem))
            return error;
    }
    return std::nullopt;
}

std::optional<QString> PrometheusSource::readSpan(qint64 start, qint64 end, FloorHistory &floor,
                                                  const Problem &problem)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(rangeUrl());
    request.setTransferTimeout(kTimeoutMs);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    QNetworkReply *reply = manager.post(request, rangeForm(start, end));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Makes the request a blocking call. finished also comes after an error or the timeout, so the
    // wait ends either way.
    loop.exec();
    // The deletion waits for an event loop to run, so the reply can still be read below.
    reply->deleteLater();
    const QByteArray body = reply->readAll();
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    const QJsonObject top = doc.object();
    // Prometheus explains a refused query in its body, with an HTTP error status.
    if (top.value(QStringLiteral("status")).toString() == QLatin1String("error"))
        return QStringLiteral("Prometheus refused the query: %1")
            .arg(top.value(QStringLiteral("error")).toString());
    // Checked after the body, because an HTTP error status sets an error here too and its general
    // text would hide the server's own explanation. A body that is no JSON gives an empty object
    // and so gets this far.
    if (reply->error() != QNetworkReply::NoError)
        return reply->errorString();
    if (parseError.error != QJsonParseError::NoError
        || top.value(QStringLiteral("status")).toString() != QLatin1String("success"))
        return QStringLiteral("the answer is not Prometheus's (no JSON with status success)");
    const QJsonArray result
        = top.value(QStringLiteral("data")).toObject().value(QStringLiteral("result")).toArray();

    // The offset of the building's time, an hour at a time.
    qint64 offsetHour = -1;
    int offset = 0;
    const QTimeZone zone = m_now.timeZone();
    for (const QJsonValue &series : result) {
        const QJsonObject metric = series.toObject().value(QStringLiteral("metric")).toObject();
        const QString bus = metric.value(QStringLiteral("bus")).toString();
        const QString stationText = metric.value(QStringLiteral("station")).toString();
        bool ok = false;
        const int station = stationText.toInt(&ok);
        if (bus.isEmpty() || !ok || station < 1 || station > 247) {
            const QString shown
                = QString::fromUtf8(QJsonDocument(metric).toJson(QJsonDocument::Compact));
            // The same series comes back in each day's answer; its labels as text are the key that
            // has it reported and counted once.
            if (!m_named.contains(shown)) {
                m_named.insert(shown);
                ++m_skipped;
                problem(
                    QStringLiteral("%1: a series without a bus and a station 1-247 passed over: %2")
                        .arg(m_server.toString(), shown));
            }
            continue;
        }
        const QByteArray port = bus.toUtf8();
        const QByteArray room = metric.value(QStringLiteral("room")).toString().toUtf8();
        for (const QJsonValue &point :
             series.toObject().value(QStringLiteral("values")).toArray()) {
            const QJsonArray pair = point.toArray();
            // A sample is a pair of the time, a number in seconds, and the value, a number written
            // as a string.
            const double t = pair.at(0).toDouble();
            bool valueOk = false;
            const double value = pair.at(1).toString().toDouble(&valueOk);
            if (!valueOk || value < 0 || value > 65535)
                continue;
            const qint64 seconds = qint64(t);
            // The zone is looked up again only when the UTC hour changes, not for each sample. The
            // last hour carries over from one series to the next.
            if (seconds / 3600 != offsetHour) {
                offsetHour = seconds / 3600;
                offset = zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC)) / 60;
            }
            floor.add(std::string_view(port.constData(), std::size_t(port.size())), station,
                      seconds * 1000, offset, int(value + 0.5),
                      std::string_view(room.constData(), std::size_t(room.size())));
        }
    }
    return std::nullopt;
}

} // namespace assess
