#include "rfc2217_line.h"

#include "line_log.h"

namespace line {

using telnet::ServerEvent;

Rfc2217Line::Rfc2217Line(LineAddress address, std::unique_ptr<ByteLine> stream, QObject *parent)
    : ByteLine(parent)
    , m_address(std::move(address))
    , m_stream(std::move(stream))
{
    m_negotiationTimer.setSingleShot(true);
    connect(&m_negotiationTimer, &QTimer::timeout, this, [this] {
        refuse(QStringLiteral("no answer to the rate of %1 (is it an RFC 2217 port?)").arg(m_baud));
    });
    connect(m_stream.get(), &ByteLine::opened, this, &Rfc2217Line::onStreamOpened);
    connect(m_stream.get(), &ByteLine::openFailed, this, &ByteLine::openFailed);
    connect(m_stream.get(), &ByteLine::bytesArrived, this, &Rfc2217Line::onStreamBytes);
    connect(m_stream.get(), &ByteLine::failed, this, [this](const QString &reason) {
        const bool wasOpen = m_open;
        close();
        if (wasOpen)
            emit failed(reason);
        else
            emit openFailed(reason);
    });
}

Rfc2217Line::~Rfc2217Line()
{
    close();
}

void Rfc2217Line::open(const LineOptions &options)
{
    close();
    m_baud = quint32(options.baud);
    m_stream->open(options);
    // The negotiation gets the same time-out as the connection.
    m_negotiationTimer.setInterval(options.connectTimeoutMs);
}

// The settings are sent only after the server has accepted COM-port control, as the RFC
// requires: a server may ignore them before.
void Rfc2217Line::onStreamOpened()
{
    m_codec = {};
    m_negotiating = true;
    m_negotiationTimer.start();
    qCDebug(lcLine) << describe() << "connected; asking for COM-port control";
    m_stream->write(m_codec.start());
}

void Rfc2217Line::onStreamBytes()
{
    const telnet::Received received = m_codec.receive(m_stream->readAll());
    if (!received.answer.isEmpty())
        m_stream->write(received.answer);
    // Data the serial line carried before it was set up is no reply to us, so it is dropped.
    if (m_open && !received.data.isEmpty())
        m_input += received.data;
    for (const ServerEvent &event : received.events) {
        onEvent(event);
        if (!m_stream->isOpen())
            return; // refused: the remaining events belong to a closed session
    }
    if (m_open && !received.data.isEmpty())
        emit bytesArrived();
}

void Rfc2217Line::onEvent(const ServerEvent &event)
{
    using Kind = ServerEvent::Kind;
    switch (event.kind) {
    case Kind::ComPortAccepted:
        qCDebug(lcLine) << describe() << "COM-port control accepted; setting" << m_baud << "8N1";
        m_stream->write(telnet::Rfc2217Codec::setLine(m_baud));
        break;
    case Kind::ComPortRefused:
        if (m_negotiating)
            refuse(QStringLiteral("the server refuses COM-port control (RFC 2217); for a raw "
                                  "TCP port use rtu+tcp://"));
        break;
    case Kind::BaudRate:
        qCDebug(lcLine) << describe() << "server's rate" << event.value;
        if (!m_negotiating)
            break;
        if (event.value != m_baud) {
            refuse(QStringLiteral("the server set the rate to %1 instead of %2")
                       .arg(event.value)
                       .arg(m_baud));
            break;
        }
        m_negotiating = false;
        m_negotiationTimer.stop();
        m_open = true;
        emit opened();
        break;
    case Kind::DataSize:
    case Kind::Parity:
    case Kind::StopSize:
        qCDebug(lcLine) << describe() << "server's setting" << int(event.kind) << event.value;
        break;
    }
}

void Rfc2217Line::refuse(const QString &why)
{
    const QString reason
        = QStringLiteral("%1 port %2: %3").arg(m_address.host).arg(m_address.port).arg(why);
    qCDebug(lcLine) << describe() << reason;
    close();
    emit openFailed(reason);
}

void Rfc2217Line::close()
{
    m_negotiationTimer.stop();
    m_negotiating = false;
    m_open = false;
    m_input.clear();
    m_stream->close();
}

bool Rfc2217Line::setBaudRate(int baud)
{
    if (!m_open || baud <= 0)
        return false;
    m_baud = quint32(baud);
    qCDebug(lcLine) << describe() << "setting" << m_baud << "8N1";
    return m_stream->write(telnet::Rfc2217Codec::setLine(m_baud)) >= 0;
}

qint64 Rfc2217Line::write(const QByteArray &bytes)
{
    if (!m_open)
        return -1;
    return m_stream->write(telnet::Rfc2217Codec::escape(bytes)) < 0 ? -1 : bytes.size();
}

QByteArray Rfc2217Line::readAll()
{
    return std::exchange(m_input, {});
}

} // namespace line
