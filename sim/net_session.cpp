#include "net_session.h"

#include "sim_logging.h"

#include <QTcpSocket>

#include <utility>

namespace sim {

NetSession::NetSession(QTcpSocket *socket, ListenAddress::Form form, int baud, int requestLimit,
                       int idleMs, RequestSink sink, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_form(form)
    , m_baud(baud)
    , m_requestLimit(requestLimit)
    , m_sink(std::move(sink))
    , m_peer(QStringLiteral("%1 port %2")
                 .arg(socket->peerAddress().toString())
                 .arg(socket->peerPort()))
    , m_framer([this] { return takeLineData(); }, baud)
    , m_telnet(quint32(baud))
{
    m_socket->setParent(this);
    // Replies go out byte by byte at the line's pace; Nagle's algorithm would hold them back.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_clock.start();
    m_heldTimer.setSingleShot(true);
    m_heldTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_heldTimer, &QTimer::timeout, this, &NetSession::flush);
    connect(&m_framer, &RequestFramer::requestFramed, this, &NetSession::onRequestFramed);
    connect(m_socket, &QTcpSocket::readyRead, this, &NetSession::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, [this] {
        qCDebug(lcSim) << "client" << m_peer << "went away";
        ended();
    });
    if (idleMs > 0) {
        m_idleTimer.setSingleShot(true);
        m_idleTimer.setInterval(idleMs);
        connect(&m_idleTimer, &QTimer::timeout, this, [this] {
            qCDebug(lcSim) << "client" << m_peer << "silent for" << m_idleTimer.interval()
                           << "ms: disconnected";
            m_socket->abort();
            ended();
        });
        m_idleTimer.start();
    }
}

void NetSession::ended()
{
    if (std::exchange(m_ended, true))
        return;
    m_idleTimer.stop();
    emit closed(this);
}

NetSession::~NetSession() = default;

void NetSession::onReadyRead()
{
    if (m_idleTimer.interval() > 0 && !m_ended)
        m_idleTimer.start();
    if (m_form == ListenAddress::Form::ModbusTcp) {
        m_mbapStream += m_socket->readAll();
        while (!m_closing) {
            const MbapCut cut = cutMbapRequest(m_mbapStream);
            if (cut.kind == MbapCut::Kind::NeedMore)
                return;
            if (cut.kind == MbapCut::Kind::Broken) {
                // Nothing in the stream says where the next frame begins.
                qCWarning(lcSim)
                    << "closing" << m_peer << "after a broken MBAP frame:"
                    << m_mbapStream.first(qMin<qsizetype>(m_mbapStream.size(), 12)).toHex(' ');
                m_mbapStream.clear();
                m_socket->abort();
                return;
            }
            m_mbapStream.remove(0, cut.size);
            NetRequest request;
            request.rtu = rtuFromMbap(cut.request);
            request.mbap = true;
            request.header = cut.request.header;
            request.lineBaud = m_baud;
            take(request);
        }
        m_mbapStream.clear();
        return;
    }
    const QByteArray data = takeLineData();
    if (!data.isEmpty())
        m_framer.feed(data);
}

// What has arrived for the serial line: the bytes themselves, or over RFC 2217 the data
// among the Telnet commands, which are answered here.
QByteArray NetSession::takeLineData()
{
    const QByteArray bytes = m_socket->readAll();
    if (m_closing)
        return {};
    if (m_form != ListenAddress::Form::Rfc2217)
        return bytes;
    const quint32 rateBefore = m_telnet.baud();
    TelnetComPort::Fed fed = m_telnet.feed(bytes);
    if (!fed.answer.isEmpty())
        m_socket->write(fed.answer);
    // What the box received from the line and holds for the client is dropped.
    if (fed.purgeReceived)
        m_held.clear();
    if (m_telnet.baud() != rateBefore)
        qCDebug(lcSim) << m_peer << "set the line to" << m_telnet.baud() << "baud";
    return fed.data;
}

void NetSession::onRequestFramed(const QByteArray &frame)
{
    if (m_closing)
        return;
    NetRequest request;
    request.rtu = frame;
    // Over RFC 2217 the line runs at the rate the client set; before it set one, at the
    // rate the server was set up with.
    request.lineBaud = m_form == ListenAddress::Form::Rfc2217 && m_telnet.rateSetByClient()
                           ? int(m_telnet.baud())
                           : m_baud;
    take(request);
}

void NetSession::take(const NetRequest &request)
{
    ++m_requests;
    if (m_requestLimit > 0 && m_requests >= m_requestLimit)
        m_closing = true;
    m_sink(this, request);
}

void NetSession::sendReply(QByteArrayView bytes, int lateMs)
{
    const QByteArray out
        = m_form == ListenAddress::Form::Rfc2217 ? telnet::escape(bytes) : bytes.toByteArray();
    const qint64 now = m_clock.elapsed();
    qint64 due = now + lateMs;
    if (!m_held.isEmpty())
        due = qMax(due, m_held.last().dueMs);
    if (due <= now) {
        write(out);
        return;
    }
    m_held.append({due, out});
    if (!m_heldTimer.isActive())
        m_heldTimer.start(int(m_held.first().dueMs - now));
}

void NetSession::flush()
{
    const qint64 now = m_clock.elapsed();
    while (!m_held.isEmpty() && m_held.first().dueMs <= now)
        write(m_held.takeFirst().bytes);
    if (!m_held.isEmpty())
        m_heldTimer.start(int(m_held.first().dueMs - now));
    else
        closeWhenDone();
}

// At once, not from the event loop: the paced writer hands over a reply's bytes one by one
// at their time on the line, sleeping in between, and they must leave then.
void NetSession::write(const QByteArray &bytes)
{
    m_socket->write(bytes);
    m_socket->flush();
}

void NetSession::requestDone()
{
    ++m_done;
    closeWhenDone();
}

void NetSession::closeWhenDone()
{
    if (!m_closing || m_done < m_requests || !m_held.isEmpty())
        return;
    qCDebug(lcSim) << "closing" << m_peer << "after" << m_requests << "requests";
    // Sends what is written before the connection ends.
    m_socket->disconnectFromHost();
}

} // namespace sim
