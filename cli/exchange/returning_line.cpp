#include "returning_line.h"

#include "commands/command_support.h"
#include "output/console.h"
#include "stop_request.h"

#include "line/line_address.h"
#include "line/serial_device.h"

using namespace cli;
using namespace commands;

namespace exchange {

ReturningLine::ReturningLine(CommandContext &context, bool returning)
    : m_context(context)
    , m_returning(returning)
    , m_port(context.port)
    , m_network(line::isNetworkAddress(context.port.device))
{}

ReturningLine::~ReturningLine() = default;

QString ReturningLine::place() const
{
    return placeText(m_port, m_context.baud);
}

bool ReturningLine::open()
{
    m_line = openCommandLine(m_context);
    if (!m_line)
        return false;
    // A COMn is tracked by its adapter's by-id name; a path the user gave is kept as it is.
    m_identity.path = m_port.device;
    if (m_port.name != m_port.device)
        m_identity.byId = ports::byIdPathOf(m_port.device);
    if (m_returning)
        connect(m_line.get(), &ModbusLine::portFailed, this, &ReturningLine::goneAway);
    return true;
}

Outcome ReturningLine::exchange(const Request &request)
{
    const Outcome outcome = m_line->exchange(request);
    if (outcome.portFailed())
        goneAway(outcome.detail);
    return outcome;
}

void ReturningLine::goneAway(const QString &reason)
{
    if (!m_returning || m_away)
        return;
    m_away = true;
    m_awayFor.start();
    m_lastRefusal.clear();
    m_nextAttemptMs = kFirstReconnectMs;
    m_reconnectPauseMs = kFirstReconnectMs;
    m_line->close();
    const QString waitedFor = m_network                   ? m_port.device
                              : m_identity.byId.isEmpty() ? m_identity.path
                                                          : m_identity.byId;
    QString why = reason.isEmpty() ? QStringLiteral("closed") : reason;
    if (why.endsWith(QLatin1Char('.')))
        why.chop(1); // Qt's "Read error."
    m_context.console.error(QStringLiteral("%1: the port failed (%2); waiting for %3 to come back")
                                .arg(place(), why, waitedFor));
    emit wentAway();
}

bool ReturningLine::lookForDevice()
{
    if (m_network) {
        if (m_awayFor.elapsed() < m_nextAttemptMs) {
            m_context.console.progress(
                QStringLiteral("connecting to %1 again in %2 s")
                    .arg(m_port.device)
                    .arg((m_nextAttemptMs - m_awayFor.elapsed() + 999) / 1000));
            return false;
        }
        m_reconnectPauseMs = qMin(2 * m_reconnectPauseMs, kLongestReconnectMs);
        m_nextAttemptMs = m_awayFor.elapsed() + m_reconnectPauseMs;
    }
    const auto where
        = m_network ? std::optional<QString>(m_port.device) : ports::whereNow(m_identity);
    const qint64 awaySeconds = m_awayFor.elapsed() / 1000;
    if (!where) {
        m_context.console.progress(
            QStringLiteral("waiting for %1 to come back (%2 s)")
                .arg(m_identity.byId.isEmpty() ? m_identity.path : m_identity.byId)
                .arg(awaySeconds));
        return false;
    }
    // A new line, opened from scratch: the device may now be a different node.
    auto line = std::make_unique<ModbusLine>(LineSettings{*where, m_context.baud,
                                                          m_context.invocation.timeoutMs,
                                                          m_context.invocation.retries},
                                             m_context.trace);
    if (const auto why = line->open()) {
        // A device that is not there after all (a port the system still lists, as Wine does
        // for a COM port whose terminal has gone) has not come back.
        const QString missing
            = line::serialOpenFailureText({line::SerialOpenFailure::Kind::Missing, {}});
        if (!m_network && *why == missing) {
            m_context.console.progress(
                QStringLiteral("waiting for %1 to come back (%2 s)")
                    .arg(m_identity.byId.isEmpty() ? m_identity.path : m_identity.byId)
                    .arg(awaySeconds));
            return false;
        }
        // Just after it is plugged in, a device may be refused for a moment (udev has not yet
        // given it its group, ModemManager is probing it): this is reported once, and the open
        // is tried again at the next look.
        if (m_network && *why != m_lastRefusal)
            m_context.console.error(QStringLiteral("%1: does not connect again: %2; trying again, "
                                                   "at most every %3 s")
                                        .arg(m_port.where(), *why)
                                        .arg(kLongestReconnectMs / 1000));
        else if (*why != m_lastRefusal)
            m_context.console.error(
                QStringLiteral("%1: back, but it does not open: %2; trying "
                               "again")
                    .arg(placeText({m_port.name, *where, {}}, m_context.baud), *why));
        m_lastRefusal = *why;
        return false;
    }
    m_line = std::move(line);
    connect(m_line.get(), &ModbusLine::portFailed, this, &ReturningLine::goneAway);
    m_port.device = *where;
    m_away = false;
    m_context.console.error(QStringLiteral("%1: the port is back after %2 s")
                                .arg(place())
                                .arg(double(m_awayFor.elapsed()) / 1000, 0, 'f', 1));
    return true;
}

void ReturningLine::pause(int ms)
{
    // A port that fails during a pause is looked for from then on, not from the next round.
    const QMetaObject::Connection failing
        = connect(this, &ReturningLine::wentAway, &m_context.stop, &StopRequest::endWait);
    m_context.stop.wait(ms);
    disconnect(failing);
}

void ReturningLine::waitUntil(const QElapsedTimer &clock, qint64 untilMs)
{
    for (;;) {
        if (m_context.stop.requested())
            return;
        if (m_away)
            lookForDevice();
        const qint64 left = untilMs - clock.elapsed();
        if (left <= 0)
            return;
        pause(int(m_away ? qMin<qint64>(left, kLookMs) : left));
    }
}

void ReturningLine::waitUntilBack()
{
    while (m_away && !m_context.stop.requested()) {
        if (lookForDevice())
            return;
        pause(kLookMs);
    }
}

} // namespace exchange
