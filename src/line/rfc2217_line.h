#pragma once

// A serial port on a serial server, reached through Telnet with COM-port control (RFC 2217):
// this end sets the rate, as on a local port, and always 8N1.
//
// open() opens the underlying stream, requests COM-port control and sets the line; the line
// is open once the server has confirmed the rate. If the server has no port control, or answers
// with another rate, the line fails to open and gives the reason.

#include "byte_line.h"
#include "line_address.h"
#include "telnet_codec.h"

#include <QTimer>

#include <memory>

namespace line {

class Rfc2217Line final : public ByteLine
{
    Q_OBJECT

public:
    // stream carries the Telnet session (a TcpLine to the server; a fake in tests).
    Rfc2217Line(LineAddress address, std::unique_ptr<ByteLine> stream, QObject *parent = nullptr);
    ~Rfc2217Line() override;

    void open(const LineOptions &options) override;
    void close() override;
    bool isOpen() const override { return m_open; }
    bool setsRate() const override { return true; }
    // Sends the new rate to the server, which sets its port to it.
    bool setBaudRate(int baud) override;

    qint64 write(const QByteArray &bytes) override;
    QByteArray readAll() override;
    qint64 bytesAvailable() const override { return m_input.size(); }
    void discardInput() override { m_input.clear(); }

    QString describe() const override { return m_address.text(); }

private:
    void onStreamOpened();
    void onStreamBytes();
    void onEvent(const telnet::ServerEvent &event);
    void refuse(const QString &why);

    LineAddress m_address;
    std::unique_ptr<ByteLine> m_stream;
    telnet::Rfc2217Codec m_codec;
    QTimer m_negotiationTimer;
    QByteArray m_input;
    quint32 m_baud = 0;
    bool m_negotiating = false;
    bool m_open = false;
};

} // namespace line
