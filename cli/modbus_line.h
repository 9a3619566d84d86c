#pragma once

// co2ctl's exchange layer: one serial port at one rate, over Qt Serial Bus's RTU client.
//
//   command --Request--> ModbusLine --ModuleClient (QModbusRtuSerialClient)--> port
//           <--Outcome--            <--QModbusReply, its error and intermediate errors--
//
// One exchange at a time on a line: the next request goes out only after the last one's
// outcome, so that a late reply can never be taken for the answer to a later request, and
// nothing queues up while the module is silent. Lines on different ports run side by side.
// The client's time-out and retries are set from the command line (its own defaults, 1 s
// and 3 retries, would make a silent station cost 4 s).
// A client serves one rate: it keeps the longest silence between frames of any rate it was
// set to, so a scan makes a line per rate.
//
// A port that fails (an adapter pulled out) is closed at once, the exchange under way ends
// Disconnected and portFailed() says why; nothing goes over the line after that.

#include "exchange.h"

#include <QObject>
#include <QSerialPort>
#include <QString>

#include <functional>
#include <optional>

class FrameTap;
class ModuleClient;

struct LineSettings
{
    QString device;
    int baud = 9600;
    int timeoutMs = 300; // the client ignores less than 10 ms
    int retries = 1;
};

class ModbusLine : public QObject
{
    Q_OBJECT

public:
    // trace, when given, sees the frames of this line's exchanges.
    explicit ModbusLine(const LineSettings &settings, FrameTap *trace = nullptr,
                        QObject *parent = nullptr);
    ~ModbusLine() override;

    const LineSettings &settings() const { return m_settings; }

    // Opens the port at 8N1 and the rate; nothing on success, else why not, for people.
    std::optional<QString> open();
    void close();
    bool isOpen() const;

    using Done = std::function<void(const Outcome &)>;

    // Sends request; done gets its outcome later, from the event loop, never from inside
    // the client (so it may start the next exchange or delete this line). One exchange at a
    // time: a second start before the first is done is a programming error.
    void start(const Request &request, Done done);

    // The same, waiting for the outcome: the event loop runs meanwhile (signals and timers
    // go on; nothing they do may start an exchange on this line).
    Outcome exchange(const Request &request);

signals:
    void portFailed(const QString &reason);

private:
    void onClientError();
    void finish(Outcome outcome, Done done);

    LineSettings m_settings;
    FrameTap *m_trace = nullptr;
    ModuleClient *m_client = nullptr;
    QString m_failure; // why the port failed, once it has
    bool m_busy = false;
};

// Qt's RTU client may touch its port once more after the port has failed and been closed (a
// request it had already scheduled), and QSerialPort then warns "device not open" on stderr.
// co2ctl says in its own words what happened to the port: from this call on, those warnings
// are dropped (every other message goes on to the handler there was).
void dropClosedPortWarnings();

// Why a port did not open, for people: the device missing, no permission (the dialout
// group), held by another program (QSerialPort's lock file, or the port opened for exclusive
// use: both a PermissionError on a device the user may open), or else Qt's own words.
// exists and accessible describe the device; portError and qtReason come from Qt.
QString openFailureText(bool exists, bool accessible, QSerialPort::SerialPortError portError,
                        const QString &qtReason);
