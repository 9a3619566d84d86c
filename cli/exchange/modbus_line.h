#pragma once

// co2ctl's line to a bus: a byte line (a serial port, or a network address: tcp://,
// rtu+tcp://, rfc2217://) and the exchange layer's master over it.
//
//   command --Request--> ModbusLine --bus::Master (RTU or MBAP)--> line::ByteLine
//           <--Outcome--            <--                        --
//
// One exchange at a time on a line: the next request is sent only after the previous one's
// outcome. Lines on different ports run side by side. A line serves one rate; a scan makes one
// line per rate.
//
// A line that fails (an adapter pulled out, a connection dropped) is closed at once: the
// exchange under way ends Disconnected and portFailed() gives the reason. Nothing is sent over
// the line after that.

#include "exchange.h"

#include "bus/master.h"
#include "line/byte_line.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace output {
class FrameTap;
}

namespace exchange {

// Makes the byte line for a device path or network address. Every ModbusLine makes its
// line through the maker set here: line::makeByteLine, unless a test replaces it with its own
// (a line that fails on purpose). setLineMaker returns the maker it replaces; an empty maker
// restores line::makeByteLine.
using LineMaker = std::function<std::unique_ptr<line::ByteLine>(const QString &deviceOrAddress)>;
LineMaker setLineMaker(LineMaker maker);

struct LineSettings
{
    QString device; // a device path or a network address
    int baud = 9600;
    int timeoutMs = 300;
    int retries = 1;
    int connectTimeoutMs = 3000;
};

class ModbusLine : public QObject
{
    Q_OBJECT

public:
    // trace, when given, receives the frames of this line's exchanges.
    explicit ModbusLine(const LineSettings &settings, output::FrameTap *trace = nullptr,
                        QObject *parent = nullptr);
    ~ModbusLine() override;

    const LineSettings &settings() const { return m_settings; }

    // Opens the line (a port at 8N1 and the rate, or a connection). Returns nothing on success,
    // otherwise the reason, for people (a network line's reason names host and port). The
    // event loop runs meanwhile. openMs() is how long it took.
    std::optional<QString> open();
    // The same without waiting: done receives the result later, from the event loop, so that a
    // program serving several lines can go on with the others while one connects.
    using Opened = std::function<void(const std::optional<QString> &failure)>;
    void startOpen(Opened done);
    void close();
    bool isOpen() const;
    double openMs() const { return m_openMs; }

    // Whether this end sets the rate (a serial port, RFC 2217) rather than a gateway.
    bool setsRate() const { return m_line->setsRate(); }

    using Done = std::function<void(const Outcome &)>;

    // Sends request; done receives its outcome later, from the event loop, never from inside
    // this call (so done may start the next exchange or delete this line). One exchange at a
    // time: calling start() again before the first is done is a programming error.
    void start(const Request &request, Done done);

    // The same, waiting for the outcome: the event loop runs meanwhile (signals and timers
    // keep working; nothing they do may start an exchange on this line).
    Outcome exchange(const Request &request);

signals:
    void portFailed(const QString &reason);

private:
    LineSettings m_settings;
    std::unique_ptr<line::ByteLine> m_line;
    std::unique_ptr<bus::Master> m_master;
    double m_openMs = 0;
};

} // namespace exchange
