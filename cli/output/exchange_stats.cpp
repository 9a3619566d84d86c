/*
 * Reduces a run of outcomes to counters and works out the median and the summary from them on
 * demand. Each good reply raises m_good and one bucket of m_tenths together, so the buckets add up
 * to m_good, which medianMs relies on.
 */
#include "exchange_stats.h"

#include <cmath>
#include <optional>

using namespace exchange;

namespace output {

void ExchangeStats::add(const Outcome &outcome)
{
    ++m_requests;
    if (outcome.ok()) {
        const double ms = outcome.elapsedMs;
        // The first good reply sets both ends; the starting 0 would otherwise stay the minimum for
        // good.
        m_minMs = m_good == 0 ? ms : qMin(m_minMs, ms);
        m_maxMs = m_good == 0 ? ms : qMax(m_maxMs, ms);
        ++m_good;
        // Rounded to the nearest tenth: 13.44 ms counts in bucket 134.
        ++m_tenths[std::llround(ms * 10)];
        return;
    }
    const QString kind = outcome.error->text();
    for (auto &[name, count] : m_errors) {
        if (name == kind) {
            ++count;
            return;
        }
    }
    m_errors.append({kind, 1});
}

double ExchangeStats::medianMs() const
{
    if (m_good == 0)
        return 0;
    // The middle one, or the mean of the middle two: ranks (n - 1) / 2 and n / 2 from 0.
    const qint64 lowRank = (m_good - 1) / 2;
    const qint64 highRank = m_good / 2;
    qint64 seen = 0;
    std::optional<qint64> low;
    // The map runs from the shortest time up. With two replies at 131 and two at 140 the ranks are
    // 1 and 2: bucket 131 brings seen to 2 and sets low, bucket 140 brings it to 4, and (131 +
    // 140) / 20 gives 13.55 ms.
    for (const auto &[tenths, count] : m_tenths) {
        seen += count;
        if (!low && seen > lowRank)
            low = tenths;
        if (seen > highRank)
            return double(*low + tenths) / 20;
    }
    return 0;
}

QString ExchangeStats::text() const
{
    QString text = QStringLiteral("%1 %2, %3 good")
                       .arg(m_requests)
                       .arg(m_requests == 1 ? QLatin1String("request") : QLatin1String("requests"))
                       .arg(m_good);
    for (const auto &[name, count] : m_errors)
        text += QStringLiteral(", %1 %2").arg(count).arg(name);
    if (m_missed > 0)
        text += QStringLiteral(", %1 %2 missed while the port was away")
                    .arg(m_missed)
                    .arg(m_missed == 1 ? QLatin1String("round") : QLatin1String("rounds"));
    if (m_good == 0)
        return text;
    return text
           + QStringLiteral("; exchange time min %1 ms, median %2 ms, max %3 ms")
                 .arg(m_minMs, 0, 'f', 1)
                 .arg(medianMs(), 0, 'f', 1)
                 .arg(m_maxMs, 0, 'f', 1);
}

} // namespace output
