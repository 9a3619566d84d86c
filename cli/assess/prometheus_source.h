#pragma once

// co2ctl monitor's readings as Prometheus keeps them, through its HTTP API: query_range of
// co2tool_co2_ppm (without the minutes a station was silent, when the monitor served its last
// value still) at a step of 60 s over the window, a day a request (Prometheus answers at
// most 11,000 points a series a query). The bus label is the port, station the station, room
// the label. The days are those of this computer's time zone, the building's.

#include "reading_source.h"

#include <QDateTime>
#include <QSet>
#include <QUrl>

namespace assess {

class PrometheusSource : public ReadingSource
{
public:
    // The readings of the local days that end with today's, days of them, up to now.
    PrometheusSource(QUrl server, int days, QDateTime now);

    QString name() const override { return m_server.toString(); }
    std::optional<QString> readInto(FloorHistory &floor, const Problem &problem) override;
    qint64 skipped() const override { return m_skipped; }

    // The query sent, and the form that asks for one span (posted, as a form, to the API's
    // query_range, which keeps the query's commas and blanks out of the URL).
    static QString query();
    static QByteArray rangeForm(qint64 startSeconds, qint64 endSeconds);
    QUrl rangeUrl() const;

    static constexpr int kStepSeconds = 60;
    static constexpr int kTimeoutMs = 60'000;

private:
    std::optional<QString> readSpan(qint64 start, qint64 end, FloorHistory &floor,
                                    const Problem &problem);

    QUrl m_server;
    int m_days;
    QDateTime m_now;
    qint64 m_skipped = 0;
    QSet<QString> m_named; // series passed over, said once
};

} // namespace assess
