#pragma once

// The window's port on a network line (a COMn file holding tcp://, rtu+tcp:// or
// rfc2217://): the same SerialPort the window has on a device, so that its link, rules,
// lamps and messages stay as they are. Over tcp:// the MBAP bridge stands between.
//
// Opening a network line takes up to the connect time-out, and the window opens a port
// synchronously, from a click. Waiting there would freeze the window for seconds, and a
// nested event loop would let the next click in mid-open. So open() starts the connection
// and answers true at once: the port counts as open while it connects, and what the window
// writes meanwhile goes out once it is connected. A connection that does not come about
// leaves the port closed without an event, as a device that did not open does: the next
// command finds it closed and says so. A connection that drops once made is a failed port,
// as a pulled adapter is.

#include "mbap_bridge.h"
#include "serial_port.h"

#include <QByteArray>

#include <functional>
#include <memory>

namespace line {
class ByteLine;
}

class NetworkPort final : public SerialPort
{
    Q_OBJECT

public:
    // Makes the line for an address; tests give their own.
    using LineMaker = std::function<std::unique_ptr<line::ByteLine>(const QString &address)>;

    explicit NetworkPort(QObject *parent = nullptr);
    NetworkPort(LineMaker makeLine, QObject *parent = nullptr);
    ~NetworkPort() override;

    bool open(const QString &address, qint32 baudRate) override;
    void close() override;
    bool isOpen() const override;
    // Taken for the next open; an RFC 2217 line that is open is opened again at the rate.
    bool setBaudRate(qint32 baudRate) override;
    qint64 write(const QByteArray &bytes) override;
    QByteArray readAll() override;
    qint64 bytesAvailable() const override;
    void discardInput() override;
    void discardOutput() override;
    QString errorString() const override;

    // Whether the connection is still being made.
    bool isConnecting() const { return m_connecting; }

private:
    void startOpening();
    void send(const QByteArray &rtu);
    void onBytes();

    LineMaker m_makeLine;
    std::unique_ptr<line::ByteLine> m_line;
    MbapBridge m_bridge;
    qint32 m_baudRate = 9600;
    bool m_connecting = false;
    QByteArray m_input;
    QList<QByteArray> m_waitingToGo; // written while connecting
    QString m_error;
};
