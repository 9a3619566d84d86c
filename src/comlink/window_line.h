#pragma once

// The port as the window works it: what COMn stands for (a device, or a network address from a
// COMn file), on a byte line of line/, always carrying RTU frames.
//
//   open(device or address) --> line::ByteLine --(tcp://: bus::MbapBridge)--> RTU both ways
//
// The window opens a port from a click and needs the answer there. A device opens, or not,
// within the call. A network line takes up to the connect time-out, and waiting for it would
// freeze the window for seconds (a nested event loop would let the next click in mid-open), so
// it counts as open from the start: what the window writes meanwhile goes out once it is
// connected. A connection that does not come about closes the port quietly, as a device that
// did not open is closed: the next command finds it closed and says so. Either way the reason
// follows in openFailed(). A line that fails once open (an adapter pulled, a connection
// dropped) is a failed port: closed, and said once.

#include "bus/mbap_bridge.h"
#include "line/byte_line.h"

#include <QByteArray>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>

namespace comlink {

// Makes the line for a device path or network address; the program gives line::makeByteLine,
// tests lines of their own.
using LineMaker = std::function<std::unique_ptr<line::ByteLine>(const QString &deviceOrAddress)>;
LineMaker systemLines();

class WindowLine final : public QObject
{
    Q_OBJECT

public:
    explicit WindowLine(LineMaker makeLine, QObject *parent = nullptr);
    ~WindowLine() override;

    // Opens at baud, 8N1: true when the device opened, or the network line is connecting.
    bool open(const QString &deviceOrAddress, qint32 baud);
    // False when the line would not close (it stays open).
    bool close();
    bool isOpen() const;
    bool setBaudRate(qint32 baud);

    qint64 write(const QByteArray &rtu);
    QByteArray readAll();
    qint64 bytesAvailable() const;
    void discardInput();
    void discardOutput() { m_waitingToGo.clear(); }
    void setReadWakeThreshold(int bytes);

signals:
    void bytesArrived();
    // The line, open or connecting, did not open after all: why, for people.
    void openFailed(const QString &reason);
    // The open line failed and is closed.
    void failed(const QString &reason);

private:
    bool send(const QByteArray &rtu);
    void onBytes();
    void drop();

    LineMaker m_makeLine;
    std::unique_ptr<line::ByteLine> m_line;
    bus::MbapBridge m_bridge;
    qint32 m_baud = 9600;
    qint32 m_lineBaud = 0;  // the rate the line was opened or last set at
    bool m_connecting = false;
    QByteArray m_input;      // RTU received over MBAP, not yet read
    QList<QByteArray> m_waitingToGo; // written while connecting
};

} // namespace comlink
