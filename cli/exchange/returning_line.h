#pragma once

// The line of a long read, which outlives its port. When the port fails (a USB adapter
// pulled out, a module's terminal hung up), the line is closed at once and one line on
// stderr reports it. From then on the device is looked for twice a second in the pauses
// between rounds, and reopened as soon as it is back; another line on stderr reports that.
//
// The device is recognised by the path it was opened by; for a COMn, by the adapter's stable
// by-id name when it has one (ports/port_identity.h), since an adapter that comes back may get
// another ttyUSB number, and another adapter may take its old one.
//
// Looking costs a stat() or two every half second, from a timer: waiting uses almost no CPU
// however long the device stays away, and a stop (Ctrl-C, SIGTERM) ends a wait at once.
//
// A network line (a gateway rebooted, a cable, Wi-Fi) has nothing to look for: it is
// reconnected after a pause that starts at one second and doubles up to half a minute, so that
// a box that is down is not hammered and one that is back is found soon.

#include "commands/commands.h"
#include "modbus_line.h"

#include "ports/port_identity.h"

#include <QElapsedTimer>
#include <QObject>

#include <memory>

namespace exchange {

class ReturningLine : public QObject
{
    Q_OBJECT

public:
    // How often the device is looked for while it is away.
    static constexpr int kLookMs = 500;
    // The pauses between connection attempts to a network line that dropped.
    static constexpr int kFirstReconnectMs = 1000;
    static constexpr int kLongestReconnectMs = 30000;

    // returning false: the line stays closed once its port fails (--reconnect no).
    ReturningLine(commands::CommandContext &context, bool returning);
    ~ReturningLine() override;

    // The first open, to context.port. Returns false after printing the reason on stderr.
    bool open();

    // The port failed and has not come back yet.
    bool away() const { return m_away; }
    // The port as it is now: after a return, the device it came back as.
    const PortTarget &port() const { return m_port; }

    Outcome exchange(const Request &request);

    // Waits until clock reaches untilMs, or until a stop. While the port is away, it looks for
    // the device meanwhile and reopens it when it is back.
    void waitUntil(const QElapsedTimer &clock, qint64 untilMs);
    // Waits, looking for the device, until the port is back or a stop is requested.
    void waitUntilBack();

signals:
    void wentAway();

private:
    void goneAway(const QString &reason);
    bool lookForDevice();
    void pause(int ms);
    QString place() const;

    commands::CommandContext &m_context;
    bool m_returning;
    PortTarget m_port;
    ports::PortIdentity m_identity;
    std::unique_ptr<ModbusLine> m_line;
    bool m_away = false;
    QElapsedTimer m_awayFor;
    QString m_lastRefusal; // why the device, once back, failed to open at the last attempt
    bool m_network = false;
    qint64 m_nextAttemptMs = 0; // counted from when the port went away
    int m_reconnectPauseMs = kFirstReconnectMs;
};

} // namespace exchange
