#include "bus_poller.h"

#include "backoff.h"
#include "monitor_log.h"

#include "exchange/modbus_line.h"
#include "line/line_address.h"

#include <QFileInfo>

#include <utility>

using namespace exchange;

namespace monitor {

namespace {

// What the system says when a serial port fails is often little help ("Unknown error" for a
// pseudo-terminal whose program ended, or for a USB adapter pulled out): a device that is no
// longer there is said to be gone.
QString failureText(const QString &reason, const PortTarget &port)
{
    if (!port.device.isEmpty() && !line::isNetworkAddress(port.device)
        && !QFileInfo::exists(port.device))
        return QStringLiteral("the device is gone (an adapter pulled out, or the program behind "
                              "a pseudo-terminal ended)");
    if (reason.isEmpty() || reason == QLatin1String("Unknown error"))
        return QStringLiteral("the device reported an error the system does not name");
    return reason;
}

} // namespace

BusPoller::BusPoller(const BusConfig &config, const PortTarget &port, QObject *parent)
    : QObject(parent)
    , m_config(config)
    , m_port(port)
{
    m_roundTimer.setSingleShot(true);
    m_roundTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_roundTimer, &QTimer::timeout, this, &BusPoller::startRound);
    m_reopenTimer.setSingleShot(true);
    connect(&m_reopenTimer, &QTimer::timeout, this, &BusPoller::openLine);
}

BusPoller::~BusPoller() = default;

bool BusPoller::lineOpen() const
{
    return m_line && m_line->isOpen();
}

void BusPoller::start(int firstRoundDelayMs)
{
    m_firstRoundDelayMs = firstRoundDelayMs;
    m_clock.start();
    // From the event loop: opening a network line waits for its connection, and the buses
    // start side by side rather than one after another's wait.
    QTimer::singleShot(0, this, &BusPoller::openLine);
}

void BusPoller::stop()
{
    m_stopped = true;
    m_roundTimer.stop();
    m_reopenTimer.stop();
    // The port is free at once, for a bus that takes it over after a reload.
    if (m_line)
        m_line->close();
}

void BusPoller::openLine()
{
    if (m_stopped)
        return;
    if (m_port.device.isEmpty()) {
        refused(QStringLiteral("%1 stands for no device").arg(m_port.name));
        return;
    }
    // A fresh line each time: nothing of the failed one's state carries over.
    m_line = std::make_unique<ModbusLine>(
        LineSettings{m_port.device, m_config.baud, m_config.timeoutMs, m_config.retries});
    connect(m_line.get(), &ModbusLine::portFailed, this, [this](const QString &reason) {
        // Between exchanges; one under way ends Disconnected and is handled there.
        if (!m_busy)
            lineFailed(reason);
    });
    m_line->startOpen([this](const std::optional<QString> &failure) {
        if (!failure) {
            opened();
            return;
        }
        // Deleted later: this runs inside the line's own signal.
        m_line.release()->deleteLater();
        refused(*failure);
    });
}

void BusPoller::opened()
{
    qCDebug(lcMonitor).noquote() << "bus" << m_config.name << "open on" << m_port.where();
    m_proven = false;
    if (m_stopped)
        return;
    // The first round at once (or after its share of the interval, the first time); later
    // ones keep time from here.
    m_nextRoundMs = m_clock.elapsed() + std::exchange(m_firstRoundDelayMs, 0);
    if (m_nextRoundMs > m_clock.elapsed())
        m_roundTimer.start(int(m_nextRoundMs - m_clock.elapsed()));
    else
        startRound();
}

void BusPoller::refused(const QString &reason)
{
    m_pauseMs = nextPauseMs(m_pauseMs);
    qCDebug(lcMonitor).noquote() << "bus" << m_config.name << "did not open:" << reason;
    if (m_stopped)
        return;
    m_reopenTimer.start(m_pauseMs);
    emit lineAway(reason, m_pauseMs);
}

void BusPoller::lineFailed(const QString &systemReason)
{
    if (!m_line)
        return;
    const QString reason = failureText(systemReason, m_port);
    m_line->close();
    // Deleted later: this may run inside the line's own signal or callback.
    m_line.release()->deleteLater();
    m_roundTimer.stop();
    m_nextStation = -1;
    m_pauseMs = nextPauseMs(m_pauseMs);
    qCDebug(lcMonitor).noquote() << "bus" << m_config.name << "line failed:" << reason;
    if (!m_stopped)
        m_reopenTimer.start(m_pauseMs);
    emit lineAway(reason, m_pauseMs);
}

void BusPoller::startRound()
{
    if (m_stopped || !m_line)
        return;
    m_nextStation = 0;
    next();
}

void BusPoller::next()
{
    if (m_stopped || !m_line || m_nextStation < 0)
        return;
    if (m_nextStation >= m_config.stations.size()) {
        m_nextStation = -1;
        emit roundEnded();
        scheduleRound();
        return;
    }
    const int station = m_config.stations[m_nextStation++];
    m_busy = true;
    m_line->start(measurementRequest(station), [this, station](const Outcome &outcome) {
        m_busy = false;
        if (m_stopped)
            return;
        const QDateTime time = QDateTime::currentDateTime();
        emit exchanged(station, outcome, time);
        if (outcome.portFailed()) {
            lineFailed(outcome.detail.isEmpty() ? QStringLiteral("the line failed")
                                                : outcome.detail);
            return;
        }
        if (!m_proven) {
            m_proven = true;
            m_pauseMs = 0;
            emit lineOpened();
        }
        next();
    });
}

void BusPoller::scheduleRound()
{
    m_nextRoundMs = qMax(m_nextRoundMs + m_config.intervalMs, m_clock.elapsed());
    m_roundTimer.start(int(qMax<qint64>(0, m_nextRoundMs - m_clock.elapsed())));
}

} // namespace monitor
