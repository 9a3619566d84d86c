/*
 * Carries out a FaultPlan on the lines that share it. A counted call first asks failsNow(), which
 * advances the shared count and may strike, then does its work, and ends in afterCall(), where a
 * planned hang-up is queued. Replies and most reports come from zero timers that remember m_round.
 * Each close, failure or new open moves m_round on, so that what an earlier opening queued is
 * dropped. close(), isOpen(), setsRate() and describe() are not counted.
 */
#include "fault_line.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

void FaultPlan::strike()
{
    struck = true;
    if (awayPath.isEmpty() || awayMs <= 0)
        return;
    QFile::remove(awayPath);
    // The application is the context and the path is a copy, so the file comes back, empty, even
    // if the line or the plan is gone by then.
    QTimer::singleShot(awayMs, QCoreApplication::instance(), [path = awayPath] {
        QFile device(path);
        device.open(QIODevice::WriteOnly);
    });
}

FaultLine::FaultLine(QString device, std::shared_ptr<FaultPlan> plan, FaultModule module,
                     QObject *parent)
    : ByteLine(parent)
    , m_device(std::move(device))
    , m_plan(std::move(plan))
    , m_module(std::move(module))
{}

FaultLine::~FaultLine() = default;

bool FaultLine::failsNow()
{
    ++m_plan->calls;
    // With at = 3, an open and a write on one line and a read on another make calls 1, 2 and 3,
    // and the read fails. The count starts at 1, so at = 0 never strikes.
    if (m_plan->struck || m_plan->fault != FaultPlan::Fault::FailAt
        || m_plan->calls != m_plan->at)
        return false;
    m_plan->strike();
    return true;
}

// A hang-up planned after this call comes from the event loop, once the caller is back
// there: after what the call itself queued (an open's answer, a reply).
void FaultLine::afterCall()
{
    if (m_plan->struck || m_plan->fault != FaultPlan::Fault::HangUpAfter
        || m_plan->calls != m_plan->at)
        return;
    m_plan->strike();
    QTimer::singleShot(0, this, [this, round = m_round] {
        if (round != m_round || !m_open)
            return;
        m_open = false;
        m_input.clear();
        ++m_round;
        emit failed(QStringLiteral("the device hung up"));
    });
}

// Closes now; says it inside the call or from the event loop, as the plan has it.
void FaultLine::goAway(const QString &reason)
{
    const bool wasOpen = m_open;
    m_open = false;
    m_input.clear();
    // The new round also drops replies still queued; the report below carries this round, so a
    // close() or open() before it runs silences it.
    const quint64 round = ++m_round;
    // A line that was not open has no connection to lose, so the call fails without a signal.
    if (!wasOpen)
        return;
    if (m_plan->reportInside) {
        emit failed(reason);
        return;
    }
    QTimer::singleShot(0, this, [this, round, reason] {
        if (round == m_round)
            emit failed(reason);
    });
}

void FaultLine::open(const line::LineOptions &)
{
    // Ends the earlier opening first: its unread input goes, and the round moves on before it is
    // taken for this open's answer.
    close();
    const bool fails = failsNow();
    const quint64 round = m_round;
    m_open = !fails;
    QTimer::singleShot(0, this, [this, round, fails] {
        if (round != m_round)
            return;
        if (fails)
            emit openFailed(QStringLiteral("no such device"));
        else
            emit opened();
    });
    // Comes after the answer's timer is queued, so a hang-up planned for this call follows
    // opened().
    afterCall();
}

void FaultLine::close()
{
    m_open = false;
    m_input.clear();
    ++m_round;
}

bool FaultLine::setBaudRate(int)
{
    if (failsNow()) {
        goAway(QStringLiteral("Input/output error"));
        return false;
    }
    afterCall();
    return m_open;
}

qint64 FaultLine::write(const QByteArray &bytes)
{
    if (failsNow()) {
        goAway(QStringLiteral("Input/output error"));
        return m_plan->reportInside ? bytes.size() : -1;
    }
    if (!m_open)
        return -1;
    // Counts only writes that reach an open line and do not fail, so ShortWriteAt's number can
    // differ from the number of calls.
    ++m_plan->writes;
    qint64 sent = bytes.size();
    if (!m_plan->struck && m_plan->fault == FaultPlan::Fault::ShortWriteAt
        && m_plan->writes == m_plan->at) {
        m_plan->strike();
        // Of an 8-byte request 4 bytes count as sent: the module is not asked, no reply comes, and
        // the line stays open.
        sent = bytes.size() / 2;
    }
    // Only a whole request is heard; the reply comes back from the event loop.
    if (sent == bytes.size()) {
        // The module is asked at once, inside write(); only its reply waits for the event loop.
        if (const auto reply = m_module(bytes)) {
            ++m_plan->replies;
            QTimer::singleShot(0, this, [this, round = m_round, reply = *reply] {
                if (round != m_round || !m_open)
                    return;
                m_input += reply;
                emit bytesArrived();
            });
        }
    }
    afterCall();
    return sent;
}

QByteArray FaultLine::readAll()
{
    if (failsNow()) {
        goAway(QStringLiteral("Input/output error"));
        return {};
    }
    QByteArray bytes = std::exchange(m_input, {});
    afterCall();
    return bytes;
}

qint64 FaultLine::bytesAvailable() const
{
    // Even this const query is a counted call that may strike and close the line, hence the cast.
    auto *self = const_cast<FaultLine *>(this);
    if (self->failsNow()) {
        self->goAway(QStringLiteral("Input/output error"));
        return 0;
    }
    const qint64 n = m_input.size();
    self->afterCall();
    return n;
}

void FaultLine::discardInput()
{
    if (failsNow()) {
        goAway(QStringLiteral("Input/output error"));
        return;
    }
    m_input.clear();
    afterCall();
}

void FaultLine::setReadWakeThreshold(int)
{
    if (failsNow()) {
        goAway(QStringLiteral("Input/output error"));
        return;
    }
    afterCall();
}

std::function<std::unique_ptr<line::ByteLine>(const QString &)>
faultLineMaker(std::shared_ptr<FaultPlan> plan, FaultModule module)
{
    return [plan, module](const QString &device) -> std::unique_ptr<line::ByteLine> {
        return std::make_unique<FaultLine>(device, plan, module);
    };
}
