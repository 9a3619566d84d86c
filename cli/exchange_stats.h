#pragma once

// What a run of exchanges with one station came to, for the summary read prints on stderr
// at its end: requests, good replies, each kind of error, and the exchange time of the good
// replies (min, median, max).

#include "exchange.h"

#include <QList>
#include <QString>

#include <vector>

class ExchangeStats
{
public:
    void add(const Outcome &outcome);

    int requests() const { return m_requests; }
    int good() const { return int(m_goodMs.size()); }

    // "1000 requests, 998 good, 2 timeout; exchange time min 13.1 ms, median 13.4 ms,
    // max 15.0 ms"
    QString text() const;

private:
    int m_requests = 0;
    std::vector<double> m_goodMs;
    QList<QPair<QString, int>> m_errors; // "timeout", "exception 2": how often, first seen first
};

// The median of samples (the mean of the middle two for an even count); 0 for none.
double median(std::vector<double> samples);
