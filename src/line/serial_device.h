#pragma once

// The only code that drives a serial port of this computer: it opens the port at a rate, 8N1,
// no flow control, DTR and RTS on; writes and reads bytes, discards pending input, and reports
// a hang-up once. serial_device_posix.cpp implements it with termios, serial_device_win.cpp with
// Win32; the build compiles the one for its system. SerialLine (serial_line.h) is the byte
// line on top.
//
// Bytes and failures are reported through the callbacks, from the event loop of the thread
// that opened the device, never from inside a call of the caller's. A device that fails
// inside a call closes at once: that call returns -1 (a write) or nothing (a read), and the
// failure is reported later.

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class QObject;

namespace line {

// Why a device did not open, in terms common to all systems.
struct SerialOpenFailure
{
    enum class Kind {
        Missing,      // no such device (or a node with no port behind it)
        NoPermission, // this user may not open it
        InUse,        // another program has it open (detail: which, if the system tells)
        Other,        // anything else (detail: the system's words)
    };
    Kind kind = Kind::Other;
    QString detail;
};

// The failure for people: "no such device", "permission denied (...)", "in use by another
// program (...)", or the system's words.
QString serialOpenFailureText(const SerialOpenFailure &failure);

// Why a COM port did not open on Windows, from CreateFile's error number and Windows' text
// for it. A port another program has open is refused with 5 (access denied; 32, a sharing
// violation, from some drivers and Wine), and no call names that program.
SerialOpenFailure windowsOpenFailure(unsigned long error, const QString &systemText);

class SerialDevice
{
public:
    struct Events
    {
        std::function<void()> bytesArrived;
        // The device went away (an adapter pulled, a terminal hung up) or keeps failing. Called
        // once; the device reports nothing after it, and every call but the destructor is then
        // a no-op.
        std::function<void(const QString &reason)> failed;
    };

    virtual ~SerialDevice();

    virtual bool setBaudRate(int baud) = 0;
    virtual qint64 write(const QByteArray &bytes) = 0;
    virtual QByteArray readAll() = 0;
    virtual qint64 bytesAvailable() const = 0;
    // Drops what was received and not yet read, the system's buffer included.
    virtual void discardInput() = 0;
    // A hint: bytesArrived need not come before bytesAvailable() reaches bytes (1-255). On
    // Linux the terminal driver takes it (VMIN) and wakes the reader once per whole reply
    // rather than once per byte; on Windows the reader requests that many bytes.
    virtual void setReadWakeThreshold(int bytes) = 0;
};

// Opens device (a path such as /dev/ttyUSB0 or a COMn link to one; on Windows "COM5") at baud,
// 8N1. context is the QObject whose thread reports the events; the device must not outlive it.
// Returns nullptr and sets *failure when it does not open.
std::unique_ptr<SerialDevice> openSerialDevice(const QString &device, int baud,
                                               SerialDevice::Events events, QObject *context,
                                               SerialOpenFailure *failure);

} // namespace line
