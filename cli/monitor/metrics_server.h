#pragma once

// GET /metrics over HTTP/1.1 on a QTcpServer. Qt HTTP Server would parse the requests for
// us, but on Debian 12 it brings Qt WebSockets along for nothing; one path with one answer
// per connection is a few lines: the request's head is read, answered (200 with the text,
// 404 for another path, 405 for another method, 400 for what is not HTTP), and the
// connection closed ("Connection: close", which HTTP/1.1 allows a server to say).
// The text is made when asked for, from the figures of that moment.

#include <QByteArray>
#include <QHostAddress>
#include <QObject>

#include <functional>
#include <optional>

class QTcpServer;

namespace monitor {

// The whole answer to a request's head (up to its blank line); pure, for the tests.
QByteArray httpAnswer(const QByteArray &head, const std::function<QByteArray()> &metrics);

class MetricsServer : public QObject
{
    Q_OBJECT

public:
    using Source = std::function<QByteArray()>;

    explicit MetricsServer(Source source, QObject *parent = nullptr);
    ~MetricsServer() override;

    // Listens on address and port (0: a free one); nothing, or why not for people ("The
    // bound address is already in use").
    std::optional<QString> listen(const QHostAddress &address, int port);
    // The port listened on; 0 when not listening.
    int port() const;

private:
    void onConnection();

    Source m_source;
    QTcpServer *m_server = nullptr;
};

} // namespace monitor
