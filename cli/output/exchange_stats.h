#pragma once

// What a run of exchanges with one station came to, for the summary read prints on stderr
// at its end: requests, good replies, each kind of error, the rounds missed while the port
// was away (no request went out for them), and the exchange time of the good replies (min,
// median, max).
//
// A read may run for days: the times are kept as counts per tenth of a millisecond (the
// summary's precision), a few hundred counters however long it runs, not a list that grows
// with every reading.

#include "exchange/exchange.h"

#include <QList>
#include <QPair>
#include <QString>

#include <map>

namespace output {

class ExchangeStats
{
public:
    void add(const exchange::Outcome &outcome);
    // A round that found the port away: a disconnected row, no request.
    void addMissed() { ++m_missed; }

    int requests() const { return int(m_requests); }
    int good() const { return int(m_good); }
    int missed() const { return int(m_missed); }
    // Of the good replies, in ms; the median to a tenth of a millisecond. 0 for none.
    double minMs() const { return m_minMs; }
    double maxMs() const { return m_maxMs; }
    double medianMs() const;

    // "1000 requests, 998 good, 1 timeout, 1 disconnected, 120 rounds missed while the port
    // was away; exchange time min 13.1 ms, median 13.4 ms, max 15.0 ms"
    QString text() const;

private:
    qint64 m_requests = 0;
    qint64 m_good = 0;
    qint64 m_missed = 0;
    double m_minMs = 0;
    double m_maxMs = 0;
    std::map<qint64, qint64> m_tenths;      // good replies by exchange time in 0.1 ms
    QList<QPair<QString, qint64>> m_errors; // "timeout", "exception 2": how often, first seen first
};

} // namespace output
