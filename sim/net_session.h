#pragma once

// One client's connection to a network listener, in the listener's form: it cuts what the
// client sends into requests for the bus, and sends back what the listener hands it.
//
//   rtu+tcp   bytes --RequestFramer--> RTU requests; reply bytes go out as they cross the line
//   rfc2217   bytes --TelnetComPort--> data --RequestFramer--> RTU requests; negotiation is
//             answered at once; reply bytes go out with 0xFF doubled
//   tcp       bytes --cutMbapRequest--> MBAP requests; whole MBAP replies go out
//
// Replies may be held back (a late reply) without changing their order on the connection.
// With a request limit, the connection takes no more requests once it is reached and is
// closed when the last of them is done and its reply out.

#include "listen_address.h"
#include "mbap_frames.h"
#include "request_framer.h"
#include "telnet_com_port.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

class QTcpSocket;

namespace sim {

// A request as the bus gets it: RTU bytes, and for Modbus TCP the header to answer with.
struct NetRequest
{
    QByteArray rtu;
    bool mbap = false;
    MbapHeader header;
    int lineBaud = 0; // see SimulatedModules::hear
};

class NetSession : public QObject
{
    Q_OBJECT

public:
    using RequestSink = std::function<void(NetSession *, const NetRequest &)>;

    // Takes socket over. baud: the configured line rate (0: unpaced). idleMs: a client that
    // sends nothing for this long is disconnected (0: never).
    NetSession(QTcpSocket *socket, ListenAddress::Form form, int baud, int requestLimit, int idleMs,
               RequestSink sink, QObject *parent = nullptr);
    ~NetSession() override;

    QString peer() const { return m_peer; }

    // Bytes of an RTU reply as they cross the line (rtu+tcp, rfc2217), or a whole MBAP reply
    // (tcp), lateMs late.
    void sendReply(QByteArrayView bytes, int lateMs);
    // One of this connection's requests is done (answered or not).
    void requestDone();

signals:
    void closed(NetSession *session);

private:
    void onReadyRead();
    QByteArray takeLineData();
    void onRequestFramed(const QByteArray &frame);
    void take(const NetRequest &request);
    void write(const QByteArray &bytes);
    void flush();
    void closeWhenDone();
    void ended();

    struct Held
    {
        qint64 dueMs = 0;
        QByteArray bytes;
    };

    QTcpSocket *m_socket;
    ListenAddress::Form m_form;
    int m_baud;
    int m_requestLimit; // 0: none
    RequestSink m_sink;
    QString m_peer;
    RequestFramer m_framer;
    TelnetComPort m_telnet;
    QByteArray m_mbapStream;
    int m_requests = 0;
    int m_done = 0;
    QList<Held> m_held;
    QTimer m_heldTimer;
    QTimer m_idleTimer;
    QElapsedTimer m_clock;
    bool m_closing = false;
    bool m_ended = false; // closed() said
};

} // namespace sim
