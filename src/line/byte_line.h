#pragma once

// A byte line: whatever carries a bus's bytes, behind one interface: a serial port on this
// computer, a TCP stream to a gateway or serial server, or an RFC 2217 session. The user builds
// the frames that go over it (RTU with its CRC, or MBAP); the line only tells which.
//
//   makeByteLine("COM4's device" | "rtu+tcp://host:port" | ...) --> ByteLine
//   open(options) ... opened() | openFailed(reason)
//   write() --> far end --> bytesArrived() --> readAll()
//   failed(reason) once, when an open line goes away

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

namespace line {

// The options a line is opened with. This end sets the rate on a serial port and an RFC 2217
// session (always 8N1); a TCP stream to a gateway or transparent serial server ignores it.
struct LineOptions
{
    int baud = 9600;
    int connectTimeoutMs = 3000;
};

class ByteLine : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~ByteLine() override;

    // Starts opening. Later, from the event loop (never from inside open()), exactly one of
    // opened() or openFailed(reason) follows.
    virtual void open(const LineOptions &options) = 0;
    // Closes at once; no signal follows. Safe when closed.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Whether the rate is set from this end (serial, rfc2217) or by the far end (tcp, rtu+tcp).
    virtual bool setsRate() const = 0;
    // Changes the rate of an open line whose rate this end sets (a serial port, an RFC 2217
    // session). Returns true where the far end sets the rate, as there is nothing to change,
    // and false when the line refuses the rate.
    virtual bool setBaudRate(int baud)
    {
        Q_UNUSED(baud)
        return !setsRate();
    }
    // Whether frames on this line are MBAP (tcp://) rather than RTU with CRC.
    virtual bool carriesMbap() const { return false; }

    // No call below reports a failure from inside itself: the line closes at once and emits
    // failed() later, from the event loop. The caller may be in the middle of an exchange,
    // and a failure signal inside its own call would end that exchange under it. After a
    // failure write() returns -1 and reads return nothing.
    virtual qint64 write(const QByteArray &bytes) = 0;
    virtual QByteArray readAll() = 0;
    virtual qint64 bytesAvailable() const = 0;
    // Drops what was received and not yet read.
    virtual void discardInput() = 0;
    // A hint: the reader need not be woken before this many bytes wait (a serial port passes it
    // to the terminal driver). Lines that cannot use it ignore it.
    virtual void setReadWakeThreshold(int bytes) { Q_UNUSED(bytes) }

    // For people: "/dev/ttyUSB0", "rtu+tcp://192.0.2.5:4001".
    virtual QString describe() const = 0;

signals:
    void opened();
    void openFailed(const QString &reason); // host, port and the system's reason for a network line
    void bytesArrived();
    // The open line went away (adapter pulled, connection dropped). Emitted once, from the
    // event loop; the line is already closed by then. A close() before then drops the signal.
    void failed(const QString &reason);
};

// Makes the line a port name refers to: a device path, or one of the three network addresses
// (tcp://HOST[:PORT], rtu+tcp://HOST:PORT, rfc2217://HOST:PORT). parent owns it.
std::unique_ptr<ByteLine> makeByteLine(const QString &deviceOrAddress, QObject *parent = nullptr);

} // namespace line
