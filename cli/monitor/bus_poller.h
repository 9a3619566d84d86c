#pragma once

// One bus of the monitor: its line, and its stations read one after another in rounds, a
// round every interval (a round that overruns is followed at once by the next). Buses run
// side by side, each with one exchange at a time, as on every line.
//
// Written against the exchange layer's asynchronous start(Request, Done), so that a round
// is a chain of callbacks on the event loop and one thread serves every bus.
//
// A line that fails (an adapter pulled out, a gateway gone) is closed; the bus reports it,
// and tries to open it again after 1 s, then after pauses doubling to a minute, while the
// other buses go on. Opening never waits: a gateway slow to accept holds up no other bus.
// The pauses start again from 1 s only once the line has carried an exchange: a gateway that
// accepts connections and drops them at once (one that serves one client, and has one) is
// tried at the growing pauses, not every second.

#include "monitor_config.h"

#include "exchange/exchange.h"
#include "exchange/serial_target.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <memory>

namespace exchange {
class ModbusLine;
}

namespace monitor {

class BusPoller : public QObject
{
    Q_OBJECT

public:
    BusPoller(const BusConfig &config, const exchange::PortTarget &port, QObject *parent = nullptr);
    ~BusPoller() override;

    const BusConfig &config() const { return m_config; }
    const exchange::PortTarget &port() const { return m_port; }
    bool lineOpen() const;

    // firstRoundDelayMs: the first round waits that long once the line is open, so that the
    // buses a monitor starts together spread their rounds over the interval rather than
    // sending the broker every station's state in one burst.
    void start(int firstRoundDelayMs = 0);
    // No exchange starts after this, and the line closes; the exchange under way ends by
    // itself, unheard.
    void stop();

    // Takes the settings that do not change how the bus polls (its rooms).
    void setConfig(const BusConfig &config) { m_config = config; }

signals:
    // The line opened and carried its first exchange.
    void lineOpened();
    // The line did not open, or failed; the next attempt follows after pauseMs.
    void lineAway(const QString &reason, int pauseMs);
    // time: when the outcome came (for a good reading, the reply's arrival).
    void exchanged(int station, const exchange::Outcome &outcome, const QDateTime &time);
    void roundEnded();

private:
    void openLine();
    void opened();
    void refused(const QString &reason);
    void lineFailed(const QString &reason);
    void startRound();
    void next();
    void scheduleRound();

    BusConfig m_config;
    exchange::PortTarget m_port;
    std::unique_ptr<exchange::ModbusLine> m_line;
    QTimer m_roundTimer;
    QTimer m_reopenTimer;
    QElapsedTimer m_clock;
    qint64 m_nextRoundMs = 0;
    qsizetype m_nextStation = -1; // -1: no round under way
    bool m_busy = false;          // an exchange is under way
    bool m_stopped = false;
    bool m_proven = false; // the line open now has carried an exchange
    int m_pauseMs = 0;
    int m_firstRoundDelayMs = 0; // until the first round
};

} // namespace monitor
