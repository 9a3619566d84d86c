#include "tcp_line.h"

#include "line_log.h"

#include <QHostInfo>

namespace line {

HostResolver systemResolver()
{
    return [](const QString &host, QObject *context, HostLookupDone done) {
        QHostInfo::lookupHost(host, context, [done](const QHostInfo &info) {
            done(info.addresses(),
                 info.error() == QHostInfo::NoError ? QString() : info.errorString());
        });
    };
}

TcpLine::TcpLine(LineAddress address, HostResolver resolver, QObject *parent)
    : ByteLine(parent)
    , m_address(std::move(address))
    , m_resolver(std::move(resolver))
{
    m_connectTimer.setSingleShot(true);
    connect(&m_connectTimer, &QTimer::timeout, this,
            [this] { giveUp(QStringLiteral("no connection within %1 ms").arg(m_timeoutMs)); });
}

TcpLine::~TcpLine()
{
    close();
}

QString TcpLine::where() const
{
    return QStringLiteral("%1 port %2").arg(m_address.host).arg(m_address.port);
}

// All objects of an open are children of one context object (m_round), which close() deletes.
// Every answer that arrives later through the event loop checks that its open is still current:
// a close() (or another open()) cancels a look-up or a connect, and their answers are ignored.
void TcpLine::open(const LineOptions &options)
{
    close();
    m_round = new QObject(this);
    const quint64 round = ++m_openRound;
    m_timeoutMs = options.connectTimeoutMs;
    m_lastError.clear();
    m_connectTimer.start(m_timeoutMs);
    qCDebug(lcLine) << "connecting to" << describe();

    const QHostAddress literal(m_address.host);
    if (!literal.isNull()) {
        m_candidates = {literal};
        QTimer::singleShot(0, m_round, [this, round] {
            if (round == m_openRound)
                connectToNext();
        });
        return;
    }
    m_resolver(m_address.host, m_round,
               [this, round](const QList<QHostAddress> &found, const QString &error) {
                   if (round != m_openRound)
                       return;
                   if (found.isEmpty()) {
                       giveUp(QStringLiteral("the name does not resolve (%1)")
                                  .arg(error.isEmpty() ? QStringLiteral("no address") : error));
                       return;
                   }
                   m_candidates = found;
                   connectToNext();
               });
}

void TcpLine::connectToNext()
{
    if (m_candidates.isEmpty()) {
        giveUp(m_lastError);
        return;
    }
    const QHostAddress next = m_candidates.takeFirst();
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->deleteLater();
    }
    m_socket = new QTcpSocket(m_round);
    connect(m_socket, &QTcpSocket::connected, this, &TcpLine::onConnected);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &TcpLine::onSocketError);
    connect(m_socket, &QTcpSocket::readyRead, this, &ByteLine::bytesArrived);
    m_socket->connectToHost(next, m_address.port);
}

void TcpLine::onConnected()
{
    m_connectTimer.stop();
    m_open = true;
    // Requests are small and each waits for its reply: Nagle's wait would only delay them.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    qCDebug(lcLine) << "connected to" << describe() << "at" << m_socket->peerAddress().toString();
    emit opened();
}

// While opening, an error makes the line try the next address; once open, it means the
// connection is lost.
void TcpLine::onSocketError()
{
    const QString reason = m_socket->errorString();
    if (!m_open) {
        qCDebug(lcLine) << describe() << "at" << m_socket->peerName() << reason;
        m_lastError = reason;
        QTimer::singleShot(0, m_round, [this, round = m_openRound] {
            if (round == m_openRound)
                connectToNext();
        });
        return;
    }
    // The socket may report the error inside a write() (its flush). The line closes now, so
    // that the write returns -1, and reports the reason from the event loop. A close() or a new
    // open() before then drops the report.
    qCDebug(lcLine) << describe() << "dropped:" << reason;
    close();
    const QString why = QStringLiteral("the connection to %1 ended (%2)").arg(where(), reason);
    QTimer::singleShot(0, this, [this, round = m_openRound, why] {
        if (round == m_openRound)
            emit failed(why);
    });
}

void TcpLine::giveUp(const QString &why)
{
    const QString reason = QStringLiteral("cannot connect to %1: %2").arg(where(), why);
    qCDebug(lcLine) << describe() << reason;
    close();
    emit openFailed(reason);
}

void TcpLine::close()
{
    ++m_openRound;
    m_connectTimer.stop();
    m_open = false;
    m_candidates.clear();
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket = nullptr; // deleted with its parent, m_round, below
    }
    if (m_round) {
        m_round->deleteLater(); // later: close() may run inside a signal of one of its sockets
        m_round = nullptr;
    }
}

bool TcpLine::isOpen() const
{
    return m_open;
}

qint64 TcpLine::write(const QByteArray &bytes)
{
    if (!m_open)
        return -1;
    const qint64 queued = m_socket->write(bytes);
    m_socket->flush();
    // The flush may have found the connection gone (onSocketError has closed the line).
    return m_open ? queued : -1;
}

QByteArray TcpLine::readAll()
{
    return m_open ? m_socket->readAll() : QByteArray();
}

qint64 TcpLine::bytesAvailable() const
{
    return m_open ? m_socket->bytesAvailable() : 0;
}

void TcpLine::discardInput()
{
    if (m_open)
        m_socket->readAll();
}

} // namespace line
