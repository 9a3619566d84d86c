#include "master.h"

#include "bus_log.h"

#include "line/short_pause.h"
#include "modbus/mbap.h"

namespace bus {

Q_LOGGING_CATEGORY(lcBus, "co2.bus", QtWarningMsg)

namespace {

QString hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

// Below this, the rest of a silence is slept through: a timer is precise to a millisecond at best.
constexpr qint64 kSleepBelowNs = 2'000'000;

} // namespace

Master::Master(line::ByteLine &line, const MasterSettings &settings, QObject *parent)
    : QObject(parent)
    , m_line(line)
    , m_settings(settings)
{
    m_clock.start();
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_line, &line::ByteLine::bytesArrived, this, &Master::onBytesArrived);
    connect(&m_line, &line::ByteLine::failed, this, &Master::onLineFailed);
    connect(&m_line, &line::ByteLine::opened, this, [this] {
        m_failure.clear();
        m_buffer.clear();
        m_lastActivityNs = -1;
        m_unanswered = false;
    });
}

Master::~Master() = default;

void Master::trace(TraceDirection direction, const QByteArray &bytes, const QString &note)
{
    if (m_trace && !bytes.isEmpty())
        m_trace(direction, bytes, note);
}

void Master::traceAndClearBuffer(const QString &note)
{
    trace(TraceDirection::Received, m_buffer, note);
    m_buffer.clear();
}

void Master::start(const Request &request, Done done)
{
    Q_ASSERT(!m_busy);
    m_busy = true;
    m_pending = true;
    ++m_exchange;
    m_request = request;
    m_done = std::move(done);
    m_try = 0;
    m_faults.clear();
    m_faultDetail.clear();
    m_startedNs = nowNs();
    if (!m_line.isOpen()) {
        Outcome o;
        o.error = modbus::ExchangeError{modbus::ExchangeError::Kind::Disconnected, 0};
        o.detail = m_failure.isEmpty() ? QStringLiteral("the port is closed") : m_failure;
        finishWith(o);
        return;
    }
    beginTry();
}

// On a line whose rate this end sets, waits for the silence first, then sends the request.
void Master::beginTry()
{
    if (m_line.carriesMbap() && m_unanswered) {
        m_awaitingLate = true;
        disconnect(&m_timer, nullptr, this, nullptr);
        connect(&m_timer, &QTimer::timeout, this, &Master::afterLateOrTimeout);
        m_timer.start(m_settings.timeoutMs);
        return;
    }
    if (m_line.setsRate() && m_lastActivityNs >= 0) {
        const qint64 left = m_lastActivityNs + frameSilenceNs(m_settings.baud) - nowNs();
        if (left >= kSleepBelowNs) {
            // Waits most of it on a timer and sleeps through the last millisecond or so.
            disconnect(&m_timer, nullptr, this, nullptr);
            connect(&m_timer, &QTimer::timeout, this, &Master::beginTry);
            m_timer.start(int((left - kSleepBelowNs / 2) / 1'000'000));
            return;
        }
        line::pauseShortly(left);
    }
    send();
}

void Master::afterLateOrTimeout()
{
    m_timer.stop();
    m_unanswered = false;
    m_awaitingLate = false;
    beginTry();
}

void Master::send()
{
    const bool mbap = m_line.carriesMbap();
    m_buffer += m_line.readAll();
    QByteArray frame;
    if (mbap) {
        // Waiting bytes are cut up as on arrival: late replies are dropped by their id.
        m_transactionId = nextTransactionId(m_transactionId);
        takeMbap();
        frame = modbus::mbapRequest(m_transactionId, quint8(stationOf(m_request)),
                                    requestPdu(m_request));
    } else {
        // Bytes below the read wake threshold may still wait in the system: discard them too.
        m_line.discardInput();
        if (!m_buffer.isEmpty()) {
            qCDebug(lcBus) << m_line.describe() << "drained before a request:" << hex(m_buffer);
            traceAndClearBuffer(QStringLiteral("drained: came after its time"));
        }
        frame = rtuRequest(m_request);
        // Wake first when the shortest reply could have arrived, then when the rest of the
        // actual reply could have (takeRtu()).
        m_line.setReadWakeThreshold(isBroadcast(m_request) ? 1 : kShortestRtuReply);
    }
    if (m_line.write(frame) != frame.size()) {
        // A line that failed during the write reports the reason from the event loop, by a call
        // queued before this one. That report usually ends the exchange with the line's reason.
        // If no report comes (a line closed without one), this call ends the exchange.
        QMetaObject::invokeMethod(
            this,
            [this, exchange = m_exchange] {
                if (m_pending && exchange == m_exchange)
                    onLineFailed(m_failure.isEmpty() ? QStringLiteral("cannot write to the line")
                                                     : m_failure);
            },
            Qt::QueuedConnection);
        return;
    }
    if (!m_pending)
        return; // ended meanwhile: nothing is traced or timed for it
    trace(TraceDirection::Sent, frame);
    const qint64 onWire = m_line.setsRate() ? wireNs(frame.size(), m_settings.baud) : 0;
    m_lastActivityNs = nowNs() + onWire;
    if (isBroadcast(m_request)) {
        Outcome o;
        o.broadcast = true;
        finishWith(o);
        return;
    }
    m_waiting = true;
    disconnect(&m_timer, nullptr, this, nullptr);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        qCDebug(lcBus) << m_line.describe() << "no reply to station" << stationOf(m_request)
                       << "within" << m_settings.timeoutMs << "ms, try" << m_try + 1;
        endTry();
    });
    m_timer.start(m_settings.timeoutMs + int(onWire / 1'000'000));
    if (!m_buffer.isEmpty() || m_line.bytesAvailable() > 0)
        onBytesArrived();
}

void Master::onBytesArrived()
{
    const QByteArray bytes = m_line.readAll();
    if (!bytes.isEmpty()) {
        m_buffer += bytes;
        m_lastActivityNs = nowNs();
    }
    if (m_line.carriesMbap())
        takeMbap(); // late replies are dropped (and traced) as they come
    else if (m_waiting)
        takeRtu();
}

void Master::takeRtu()
{
    while (m_waiting && !m_buffer.isEmpty()) {
        const RtuCut cut = cutRtuReply(m_request, m_buffer);
        const QByteArray frame = m_buffer.first(cut.consumed);
        switch (cut.kind) {
        case RtuCut::Kind::Incomplete:
            m_line.setReadWakeThreshold(int(qMax<qsizetype>(1, cut.needed - m_buffer.size())));
            return;
        case RtuCut::Kind::Reply: {
            m_buffer.remove(0, cut.consumed);
            trace(TraceDirection::Received, frame);
            ReplyFacts facts;
            facts.pdu = cut.pdu;
            finishWith(outcomeOf(m_request, facts));
            return;
        }
        case RtuCut::Kind::Mismatch:
            // Another station's frame: this try continues.
            m_buffer.remove(0, cut.consumed);
            trace(TraceDirection::Received, frame,
                  QStringLiteral("station %1, not %2: dropped")
                      .arg(quint8(frame[0]))
                      .arg(stationOf(m_request)));
            m_faults << ReplyFacts::Fault::Mismatch;
            m_faultDetail.clear();
            break;
        case RtuCut::Kind::Crc:
            m_buffer.remove(0, cut.consumed);
            trace(TraceDirection::Received, frame);
            m_faults << ReplyFacts::Fault::Crc;
            endTry();
            return;
        case RtuCut::Kind::Unframable:
            m_faults << ReplyFacts::Fault::Malformed;
            m_faultDetail = QStringLiteral("a reply of function %1 to a request of another")
                                .arg(quint8(m_buffer[1]));
            traceAndClearBuffer({});
            endTry();
            return;
        }
    }
}

void Master::takeMbap()
{
    for (;;) {
        const modbus::MbapCut cut = modbus::cutMbap(m_buffer);
        const QByteArray adu = m_buffer.first(cut.consumed);
        switch (cut.kind) {
        case modbus::MbapCut::Kind::Incomplete:
            return;
        case modbus::MbapCut::Kind::Malformed:
            // Nothing after a broken header can be framed, so the whole buffer is dropped.
            qCDebug(lcBus) << m_line.describe() << cut.fault << hex(m_buffer);
            traceAndClearBuffer(cut.fault);
            if (m_waiting) {
                m_faults << ReplyFacts::Fault::Malformed;
                m_faultDetail = cut.fault;
                endTry();
            }
            return;
        case modbus::MbapCut::Kind::Adu:
            break;
        }
        m_buffer.remove(0, cut.consumed);
        const MbapMatch match
            = m_waiting ? matchMbap(m_request, m_transactionId, cut.adu) : MbapMatch::Late;
        switch (match) {
        case MbapMatch::Late:
            qCInfo(lcBus) << m_line.describe() << "dropped a late reply, transaction"
                          << cut.adu.transactionId;
            trace(TraceDirection::Received, adu,
                  QStringLiteral("late: transaction %1, dropped").arg(cut.adu.transactionId));
            if (m_unanswered && cut.adu.transactionId == m_transactionId) {
                m_unanswered = false;
                // A gateway answers in order: the request held back for this reply can go now.
                if (m_awaitingLate) {
                    afterLateOrTimeout();
                    return;
                }
            }
            break;
        case MbapMatch::Mismatch:
            trace(TraceDirection::Received, adu,
                  QStringLiteral("unit %1, not %2: dropped")
                      .arg(cut.adu.unitId)
                      .arg(stationOf(m_request)));
            m_faults << ReplyFacts::Fault::Mismatch;
            m_faultDetail = QStringLiteral("a reply from unit %1 to a request to unit %2")
                                .arg(cut.adu.unitId)
                                .arg(stationOf(m_request));
            break;
        case MbapMatch::Reply: {
            trace(TraceDirection::Received, adu);
            ReplyFacts facts;
            facts.pdu = cut.adu.pdu;
            finishWith(outcomeOf(m_request, facts));
            return;
        }
        }
    }
}

void Master::endTry()
{
    if (!m_pending)
        return; // a stale time-out: the exchange has ended
    m_unanswered = m_waiting && m_line.carriesMbap();
    m_waiting = false;
    m_timer.stop();
    if (m_try < m_settings.retries) {
        ++m_try;
        beginTry();
        return;
    }
    ReplyFacts facts;
    facts.end = ReplyFacts::End::Timeout;
    facts.faults = m_faults;
    facts.detail = m_faultDetail;
    finishWith(outcomeOf(m_request, facts));
}

void Master::onLineFailed(const QString &reason)
{
    m_failure = reason.isEmpty() ? QStringLiteral("closed") : reason;
    qCInfo(lcBus) << m_line.describe() << "failed:" << m_failure;
    m_buffer.clear();
    m_line.close();
    if (m_pending) {
        ReplyFacts facts;
        facts.end = ReplyFacts::End::Disconnected;
        facts.detail = m_failure;
        finishWith(outcomeOf(m_request, facts));
    }
    emit lineFailed(m_failure);
}

// The outcome is handed over from the event loop, so the caller may start the next exchange
// or delete this master from its callback.
//
// An exchange ends only once: a second end (a stale timer, a second failure) changes nothing.
void Master::finishWith(Outcome outcome)
{
    if (!m_pending)
        return;
    m_awaitingLate = false;
    m_pending = false;
    m_waiting = false;
    m_timer.stop();
    disconnect(&m_timer, nullptr, this, nullptr);
    outcome.elapsedMs = double(nowNs() - m_startedNs) / 1e6;
    if (!m_line.carriesMbap() && !m_buffer.isEmpty() && !outcome.ok()) {
        // Bytes that never formed a reply are traced now rather than before the next request.
        traceAndClearBuffer({});
    }
    QMetaObject::invokeMethod(
        this,
        [this, exchange = m_exchange, outcome = std::move(outcome)] {
            if (exchange != m_exchange || !m_busy || !m_done)
                return;
            m_busy = false;
            const Done done = std::move(m_done);
            m_done = {};
            done(outcome);
        },
        Qt::QueuedConnection);
}

} // namespace bus
