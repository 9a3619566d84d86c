#include "net_listener.h"

#include "sim_logging.h"

#include "keep_alive.h"

#include <QTcpSocket>

#include <cmath>

namespace sim {

namespace {

quint8 functionOf(const NetRequest &request)
{
    return quint8(request.rtu.size() > 1 ? request.rtu[1] : 0);
}

} // namespace

NetListener::NetListener(const ListenAddress &address, const SimOptions &options,
                         SimulatedModules &modules, QObject *parent)
    : QObject(parent)
    , m_address(address)
    , m_options(options)
    , m_modules(modules)
    , m_writer([this](QByteArrayView bytes) { onLineBytes(bytes); }, options.baud)
{
    connect(&m_server, &QTcpServer::newConnection, this, &NetListener::onNewConnection);
    connect(&m_writer, &PacedWriter::sent, this, &NetListener::onReplySent);
    m_gatewayTimer.setSingleShot(true);
    m_gatewayTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_gatewayTimer, &QTimer::timeout, this, &NetListener::onGatewayTimeout);
}

bool NetListener::start(QString *error)
{
    if (m_server.listen(m_address.host, m_address.port))
        return true;
    *error = QStringLiteral("listening on %1: %2").arg(m_address.text(), m_server.errorString());
    return false;
}

QString NetListener::address() const
{
    return m_address.textWithPort(m_server.serverPort());
}

void NetListener::onNewConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        if (m_options.netFaults.oneClient && !m_sessions.isEmpty()) {
            // As a serial server set to one connection: the newcomer is let in and put out
            // at once, before it could send anything.
            qCDebug(lcSim) << "one client at a time: closing the connection from"
                           << socket->peerAddress().toString() << socket->peerPort();
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            socket->disconnectFromHost();
            continue;
        }
        if (m_options.netFaults.oneClient)
            keepAlive(*socket);
        auto *session = new NetSession(
            socket, m_address.form, m_options.baud, m_options.netFaults.closeAfter,
            idleLimitMs(m_options.netFaults),
            [this](NetSession *s, const NetRequest &r) { enqueue(s, r); }, this);
        qCDebug(lcSim) << address() << "client" << session->peer() << "connected";
        m_sessions.append(session);
        connect(session, &NetSession::closed, this, [this](NetSession *s) {
            m_sessions.removeOne(s);
            s->deleteLater();
        });
    }
}

void NetListener::enqueue(NetSession *session, const NetRequest &request)
{
    m_queue.append({session, request});
    if (!m_current)
        startNext();
}

// The request crossing the line, and the 3.5 characters of silence that end it, before a
// module can begin its reply; nothing unpaced.
qint64 NetListener::requestOnLineNs(qsizetype bytes) const
{
    return qint64((double(bytes) + 3.5) * double(PacedWriter::characterNs(m_options.baud)));
}

void NetListener::startNext()
{
    if (m_current || m_queue.isEmpty())
        return;
    m_current = m_queue.takeFirst();
    const NetRequest &request = m_current->request;
    // A unit the gateway has no route for never reaches the line.
    if (request.mbap && request.header.unit != 0 && !m_options.gatewayUnits.isEmpty()
        && !m_options.gatewayUnits.contains(request.header.unit)) {
        deliver(mbapException(request.header, functionOf(request), kPathUnavailable));
        finishJob();
        return;
    }
    // A serial server whose RS-485 side echoes hands the request back as it goes out, whoever
    // answers it; a gateway takes requests apart and never passes an echo on.
    if (!request.mbap && m_options.echo && m_current->session)
        m_current->session->sendReply(request.rtu, 0);
    const auto reply = m_modules.hear(request.rtu, request.lineBaud);

    if (request.mbap) {
        // A broadcast: it goes on the line, and nobody answers it, the gateway included.
        if (request.header.unit == 0) {
            finishJob();
            return;
        }
        m_gathered.clear();
        m_gatewayGaveUp = false;
        const qint64 onLineMs
            = qint64(std::ceil(double(requestOnLineNs(request.rtu.size())) / 1e6));
        m_gatewayTimer.start(int(onLineMs) + m_options.gatewayTimeoutMs);
        if (reply) {
            m_lineBusy = true;
            m_writer.send(reply->chunks, reply->number, requestOnLineNs(request.rtu.size()));
        }
        return;
    }

    if (!reply) {
        finishJob();
        return;
    }
    m_fate = reply->chunks.isEmpty() ? ReplyFate{} : replyFate(++m_replies, m_options.netFaults);
    m_lineBusy = true;
    m_writer.send(reply->chunks, reply->number, requestOnLineNs(request.rtu.size()));
}

void NetListener::onLineBytes(QByteArrayView bytes)
{
    if (!m_current)
        return;
    if (m_current->request.mbap)
        m_gathered += bytes;
    else if (m_current->session && !m_fate.dropped)
        m_current->session->sendReply(bytes, m_fate.lateMs);
}

void NetListener::onReplySent()
{
    m_lineBusy = false;
    if (!m_current)
        return;
    if (m_current->request.mbap && !m_gatewayGaveUp) {
        const auto answer = mbapFromRtu(m_current->request.header, m_gathered);
        // No reply the gateway can take: it waits on until its time-out.
        if (!answer)
            return;
        m_gatewayTimer.stop();
        deliver(*answer);
    }
    finishJob();
}

void NetListener::onGatewayTimeout()
{
    if (!m_current)
        return;
    m_gatewayGaveUp = true;
    const NetRequest &request = m_current->request;
    deliver(mbapException(request.header, functionOf(request), kTargetFailedToRespond));
    // A late reply still on the line keeps it busy until its last byte.
    if (!m_lineBusy)
        finishJob();
}

void NetListener::deliver(const QByteArray &mbapReply)
{
    const ReplyFate fate = replyFate(++m_replies, m_options.netFaults);
    if (m_current->session && !fate.dropped)
        m_current->session->sendReply(mbapReply, fate.lateMs);
}

void NetListener::finishJob()
{
    const Job done = *std::exchange(m_current, std::nullopt);
    if (done.session)
        done.session->requestDone();
    // From the event loop: a long queue must not grow the stack.
    QMetaObject::invokeMethod(this, &NetListener::startNext, Qt::QueuedConnection);
}

} // namespace sim
