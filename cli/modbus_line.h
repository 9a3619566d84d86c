#pragma once

// co2ctl's exchange layer: one serial port at one rate, over Qt Serial Bus's RTU client.
//
//   command --Request--> ModbusLine --ModuleClient (QModbusRtuSerialClient)--> port
//           <--Outcome--            <--QModbusReply, its error and intermediate errors--
//
// One exchange at a time: the next request goes out only after the last one's outcome, so
// that a late reply can never be taken for the answer to a later request, and nothing
// queues up while the module is silent. The client's time-out and retries are set from the
// command line (its own defaults, 1 s and 3 retries, would make a silent station cost 4 s).
// A client serves one rate: it keeps the longest silence between frames of any rate it was
// set to, so a scan makes a line per rate.
//
// A port that fails (an adapter pulled out) is closed at once, the exchange under way ends
// Disconnected and portFailed() says why; nothing goes over the line after that.

#include "exchange.h"

#include <QObject>
#include <QString>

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

    // Sends request and waits for its outcome, the event loop running meanwhile (signals
    // and timers go on; a second exchange must not be started from them).
    Outcome exchange(const Request &request);

signals:
    void portFailed(const QString &reason);

private:
    void onClientError();

    LineSettings m_settings;
    FrameTap *m_trace = nullptr;
    ModuleClient *m_client = nullptr;
    QString m_failure; // why the port failed, once it has
};

// Why a port did not open, for people: the device missing, no permission (the dialout
// group), or held by another program (QSerialPort's lock file, or the port opened for
// exclusive use). exists and accessible describe the device; qtReason is Qt's own text.
QString openFailureText(bool exists, bool accessible, const QString &qtReason);
