/*
 * Serves the metrics text over HTTP, one answer per connection. A new connection gets a deadline
 * and a read handler, which waits until the request's head is whole, hands it to httpAnswer,
 * writes the result and closes. httpAnswer judges by the request line alone and calls the metrics
 * source only for a 200.
 */
#include "metrics_server.h"

#include "metrics_text.h"
#include "monitor_log.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace monitor {

namespace {

// A request's head larger than this is no scrape.
constexpr qsizetype kLongestHead = 8192;
// A client that sends no whole head in this time is dropped.
constexpr int kHeadTimeoutMs = 10000;

// extra must be whole header lines with their own CRLF. The length is that of the body even when
// withBody is false, as a HEAD answer wants.
QByteArray answer(int status, const char *reason, const QByteArray &contentType,
                  const QByteArray &body, bool withBody, const QByteArray &extra = {})
{
    QByteArray a = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    a += "Content-Type: " + contentType + "\r\n";
    a += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    a += extra;
    a += "Connection: close\r\n\r\n";
    if (withBody)
        a += body;
    return a;
}

} // namespace

QByteArray httpAnswer(const QByteArray &head, const std::function<QByteArray()> &metrics)
{
    const QByteArray text = "text/plain; charset=utf-8";
    const qsizetype end = head.indexOf("\r\n");
    // An empty head or a doubled space gives a count other than three, and so a 400.
    const QList<QByteArray> parts = head.left(end < 0 ? head.size() : end).split(' ');
    if (parts.size() != 3 || !parts[2].startsWith("HTTP/1."))
        return answer(400, "Bad Request", text, "bad request\n", true);
    const QByteArray &method = parts[0];
    QByteArray path = parts[1];
    if (const qsizetype q = path.indexOf('?'); q >= 0)
        path.truncate(q);
    const bool head_ = method == "HEAD";
    // The path is judged before the method: a POST to /other gets 404, a POST to /metrics 405.
    if (path != "/metrics")
        return answer(404, "Not Found", text, "not found: the metrics are at /metrics\n", !head_);
    if (method != "GET" && !head_)
        return answer(405, "Method Not Allowed", text, "GET or HEAD\n", true,
                      "Allow: GET, HEAD\r\n");
    return answer(200, "OK", kMetricsContentType, metrics(), !head_);
}

MetricsServer::MetricsServer(Source source, QObject *parent)
    : QObject(parent)
    , m_source(std::move(source))
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &MetricsServer::onConnection);
}

MetricsServer::~MetricsServer() = default;

std::optional<QString> MetricsServer::listen(const QHostAddress &address, int port)
{
    if (!m_server->listen(address, quint16(port))) {
        qCDebug(lcMetrics).noquote()
            << "cannot listen on" << address.toString() << port << ":" << m_server->errorString();
        return m_server->errorString();
    }
    return std::nullopt;
}

int MetricsServer::port() const
{
    return m_server->isListening() ? m_server->serverPort() : 0;
}

void MetricsServer::onConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Runs from the connection's start and is not stopped by an answer, so it also ends a
        // connection whose client is slow to take the reply. With the socket as context, it lapses
        // when the socket is deleted.
        QTimer::singleShot(kHeadTimeoutMs, socket, [socket] { socket->abort(); });
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            if (socket->property("answered").toBool())
                return;
            // peek leaves the bytes in the buffer, so the next readyRead sees the head from its
            // start again.
            const QByteArray head = socket->peek(kLongestHead);
            const qsizetype end = head.indexOf("\r\n\r\n");
            if (end < 0 && head.size() < kLongestHead)
                return; // more to come
            socket->setProperty("answered", true);
            qCDebug(lcMetrics).noquote() << "request from" << socket->peerAddress().toString()
                                         << head.left(head.indexOf("\r\n"));
            // A head that fills the limit without a blank line is passed as empty, which gives a
            // 400.
            socket->write(httpAnswer(end < 0 ? QByteArray() : head.left(end + 2), m_source));
            // Closes after the written bytes have gone out, where abort would drop them.
            socket->disconnectFromHost();
        });
    }
}

} // namespace monitor
