/*
 * Gathers the outcomes of a run and words them as one summary: add() files each as a good time or
 * a counted error, and text() reports both, using median() for the middle time.
 */
#include "exchange_stats.h"

#include <algorithm>

double median(std::vector<double> samples)
{
    if (samples.empty())
        return 0;
    const std::size_t mid = samples.size() / 2;
    std::nth_element(samples.begin(), samples.begin() + std::ptrdiff_t(mid), samples.end());
    const double upper = samples[mid];
    if (samples.size() % 2 == 1)
        return upper;
    // nth_element leaves nothing larger than upper before mid, so the largest value there is the
    // other middle one: 4, 1, 3, 2 gives lower 2, upper 3 and the result 2.5.
    const double lower = *std::max_element(samples.begin(), samples.begin() + std::ptrdiff_t(mid));
    return (lower + upper) / 2;
}

void ExchangeStats::add(const Outcome &outcome)
{
    ++m_requests;
    if (outcome.ok()) {
        m_goodMs.push_back(outcome.elapsedMs);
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

QString ExchangeStats::text() const
{
    QString text = QStringLiteral("%1 %2, %3 good")
                       .arg(m_requests)
                       .arg(m_requests == 1 ? QLatin1String("request") : QLatin1String("requests"))
                       .arg(good());
    for (const auto &[name, count] : m_errors)
        text += QStringLiteral(", %1 %2").arg(count).arg(name);
    // Without a good reply there are no times, and minmax_element would return end iterators,
    // which must not be dereferenced.
    if (m_goodMs.empty())
        return text;
    const auto [low, high] = std::minmax_element(m_goodMs.begin(), m_goodMs.end());
    return text
           + QStringLiteral("; exchange time min %1 ms, median %2 ms, max %3 ms")
                 .arg(*low, 0, 'f', 1)
                 .arg(median(m_goodMs), 0, 'f', 1)
                 .arg(*high, 0, 'f', 1);
}
