#pragma once

// The exchange layer: a Modbus master over any byte line.
//
//   start(Request) --> frame (RTU with its CRC, or MBAP on a Modbus TCP line) --> ByteLine
//   done(Outcome)  <-- cut by length and CRC, or matched by transaction and unit id <--
//
// One request outstanding on a line: the next goes out only after the last one's outcome, so
// nothing queues up while a module is silent. Each try waits the time-out (plus, on a line
// whose rate is ours, the request's own time on the wire); a reply is taken as soon as it is
// complete, its length being known from the request and its first bytes.
//
// What arrived and was not the reply is never taken for a later one:
// - on an RTU line (serial, RTU over TCP, RFC 2217) there is no id, so whatever waits when a
//   request is about to go out is drained (and traced) first;
// - on a Modbus TCP line every request has a new transaction id; a reply with an old one is
//   dropped and traced, and the next request is matched by its own id, not by order.
// On a line whose rate is ours, a request goes out only after 3.5 characters of silence since
// the last byte either way, measured to the microsecond rather than rounded up to whole ms.
// A request to station 0 is a broadcast: it is sent and done, never waited for.
//
// A line that fails (an adapter pulled, a connection dropped) ends the exchange under way as
// disconnected; lineFailed() says why, and nothing goes over it until it is opened again.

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
    int baud = 9600; // for the silence and the wire time, on a line whose rate is ours
};

enum class TraceDirection { Sent, Received };
// Every frame as sent and received, and bytes that never made a reply; note says why bytes
// were dropped ("late: transaction 7"), else it is empty.
using TraceSink
    = std::function<void(TraceDirection direction, const QByteArray &bytes, const QString &note)>;

class Master : public QObject
{
    Q_OBJECT

public:
    // line must outlive the master; it is used as it is (open or not).
    Master(line::ByteLine &line, const MasterSettings &settings, QObject *parent = nullptr);
    ~Master() override;

    void setTrace(TraceSink sink) { m_trace = std::move(sink); }
    const MasterSettings &settings() const { return m_settings; }

    using Done = std::function<void(const Outcome &)>;
    // Sends request; done gets its outcome later, from the event loop, never from inside this
    // call (so it may start the next exchange or delete the master). A second start before
    // the first is done is a programming error.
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
    QTimer m_timer; // the try's time-out, or the rest of the silence before it
    QElapsedTimer m_clock;
    QString m_failure;

    // The exchange under way.
    quint64 m_exchange = 0; // counts the exchanges: a queued call for an earlier one is dropped
    bool m_busy = false;
    bool m_pending = false; // started, and its outcome not yet decided
    bool m_waiting = false; // a request is out and its reply awaited
    Request m_request;
    Done m_done;
    int m_try = 0;
    qint64 m_startedNs = 0;
    QList<ReplyFacts::Fault> m_faults; // as they came
    QString m_faultDetail;
    quint16 m_transactionId = 0;
    // Over Modbus TCP: a request that timed out and may still be answered. A gateway answers
    // in turn, so the next request waits for that answer (at most a time-out) before it goes.
    bool m_unanswered = false;
    bool m_awaitingLate = false;

    QByteArray m_buffer;          // received and not yet taken
    qint64 m_lastActivityNs = -1; // when the line last carried a byte either way
};

} // namespace bus
