#pragma once

// A byte line over a TCP stream: to a Modbus TCP gateway (tcp://, MBAP frames) or to a serial
// server in raw mode (rtu+tcp://, RTU frames with their CRC). The rate is the far end's.
//
// open() resolves the host (a literal address needs no look-up), then tries each of its
// addresses in turn until one accepts the connection; the connect time-out covers all of this.
// Every failure reason names the host and the port.

#include "byte_line.h"
#include "line_address.h"

#include <QHostAddress>
#include <QList>
#include <QTcpSocket>
#include <QTimer>

#include <functional>

namespace line {

// Resolves a host name. done receives the addresses, or none and the system's reason. It is
// called from the event loop, and never once context is deleted. Tests pass their own resolver,
// so that no made-up name ever reaches the system's resolver.
using HostLookupDone
    = std::function<void(const QList<QHostAddress> &addresses, const QString &error)>;
using HostResolver
    = std::function<void(const QString &host, QObject *context, HostLookupDone done)>;

// The system's resolver (QHostInfo).
HostResolver systemResolver();

class TcpLine final : public ByteLine
{
    Q_OBJECT

public:
    // address is tcp:// or rtu+tcp://, or rfc2217:// when this line carries a session's stream.
    explicit TcpLine(LineAddress address, HostResolver resolver = systemResolver(),
                     QObject *parent = nullptr);
    ~TcpLine() override;

    void open(const LineOptions &options) override;
    void close() override;
    bool isOpen() const override;
    bool setsRate() const override { return false; }
    bool carriesMbap() const override { return m_address.kind == LineAddress::Kind::ModbusTcp; }

    qint64 write(const QByteArray &bytes) override;
    QByteArray readAll() override;
    qint64 bytesAvailable() const override;
    void discardInput() override;

    QString describe() const override { return m_address.text(); }

    const LineAddress &address() const { return m_address; }

private:
    void connectToNext();
    void onConnected();
    void onSocketError();
    void giveUp(const QString &why);
    QString where() const;

    LineAddress m_address;
    HostResolver m_resolver;
    QTcpSocket *m_socket = nullptr; // new for every attempt: an aborted one may still emit signals
    QTimer m_connectTimer;
    QList<QHostAddress> m_candidates;
    QString m_lastError;
    int m_timeoutMs = 0;
    bool m_open = false;
    QObject *m_round = nullptr; // context of the open under way; deleted by close()
    quint64 m_openRound = 0;
};

} // namespace line
