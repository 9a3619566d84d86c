#pragma once

// The exchange layer: a Modbus master over any byte line.
//
//   start(Request) --> frame (RTU with its CRC, or MBAP on a Modbus TCP line) --> ByteLine
//   done(Outcome)  <-- cut by length and CRC, or matched by transaction and unit id <--
//
// Only one request is outstanding on a line: the next is sent only after the previous one's
// outcome, so nothing queues up while a module is silent. Each try waits for the time-out
// (plus, on a line whose rate this end sets, the request's own time on the wire). A reply is
// accepted as soon as it is complete; its length is known from the request and its first bytes.
//
// Bytes that arrived and were not the reply are never taken for a later reply:
// - on an RTU line (serial, RTU over TCP, RFC 2217) there is no id, so whatever is waiting when
//   a request is about to be sent is drained (and traced) first;
// - on a Modbus TCP line every request gets a new transaction id; a reply with an old id is
//   dropped and traced, and the next request's reply is matched by its own id, not by order.
// On a line whose rate this end sets, a request is sent only after 3.5 characters of silence
// since the last byte in either direction, measured to the microsecond, not rounded up to ms.
// A request to station 0 is a broadcast: it is sent and done, never waited for.
//
// A line failure (an adapter pulled, a connection dropped) ends the exchange under way as
// disconnected; lineFailed() gives the reason, and nothing is sent until the line is reopened.

#include "exchange_rules.h"

#include "line/byte_line.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

namespace bus {

struct MasterSettings
{
    int timeoutMs = 300;
    int retries = 1;
    int baud = 9600; // for the silence and the wire time, on a line whose rate this end sets
};

enum class TraceDirection { Sent, Received };
// Receives every frame as sent and received, and bytes that never formed a reply; note says
// why bytes were dropped ("late: transaction 7"), otherwise it is empty.
using TraceSink
    = std::function<void(TraceDirection direction, const QByteArray &bytes, const QString &note)>;

class Master : public QObject
{
    Q_OBJECT

public:
    // line must outlive the master; it is used in whatever state it is in (open or not).
    Master(line::ByteLine &line, const MasterSettings &settings, QObject *parent = nullptr);
    ~Master() override;

    void setTrace(TraceSink sink) { m_trace = std::move(sink); }
    const MasterSettings &settings() const { return m_settings; }

    using Done = std::function<void(const Outcome &)>;
    // Sends request; done receives its outcome later, from the event loop, never from inside
    // this call (so done may start the next exchange or delete the master). Calling start()
    // again before the first exchange is done is a programming error.
    void start(const Request &request, Done done);
    bool busy() const { return m_busy; }

    // Why the line failed, once it has.
    const QString &failure() const { return m_failure; }

signals:
    void lineFailed(const QString &reason);

private:
    void beginTry();
    void afterLateOrTimeout();
    void send();
    void onBytesArrived();
    void takeRtu();
    void takeMbap();
    void endTry();
    void onLineFailed(const QString &reason);
    void finishWith(Outcome outcome);
    void trace(TraceDirection direction, const QByteArray &bytes, const QString &note = {});
    void traceAndClearBuffer(const QString &note);
    qint64 nowNs() const { return m_clock.nsecsElapsed(); }

    line::ByteLine &m_line;
    MasterSettings m_settings;
    TraceSink m_trace;
    QTimer m_timer; // the try's time-out, or the rest of the silence before the try
    QElapsedTimer m_clock;
    QString m_failure;

    // The exchange under way.
    quint64 m_exchange = 0; // counts exchanges: a queued call for an earlier one is dropped
    bool m_busy = false;
    bool m_pending = false; // started, and its outcome not yet decided
    bool m_waiting = false; // a request is out and its reply awaited
    Request m_request;
    Done m_done;
    int m_try = 0;
    qint64 m_startedNs = 0;
    QList<ReplyFacts::Fault> m_faults; // in order of arrival
    QString m_faultDetail;
    quint16 m_transactionId = 0;
    // Over Modbus TCP: a request that timed out and may still be answered. A gateway answers
    // in order, so the next request waits for that answer (at most a time-out) before it is sent.
    bool m_unanswered = false;
    bool m_awaitingLate = false;

    QByteArray m_buffer;          // received and not yet taken
    qint64 m_lastActivityNs = -1; // when the line last carried a byte either way
};

} // namespace bus
