#include "serial_link.h"

#include "link_logging.h"

#include "modbus/hex_text.h"

#include <limits>

namespace comlink {

SerialLink::SerialLink(SerialControl &control, QObject *parent)
    : QObject(parent)
    , m_control(control)
{
    connect(&m_control, &SerialControl::onComm, this, &SerialLink::handleCommEvent);
}

void SerialLink::openOnComm()
{
    m_control.setRThreshold(1);
}

void SerialLink::showLinkState(LinkState state)
{
    m_state = state;
    emit stateChanged(state);
}

bool SerialLink::checkPortForRequest()
{
    if (m_control.portOpen()) {
        showLinkState(LinkState::Awaiting);
        return true;
    }
    emit portClosedForRequest();
    showLinkState(LinkState::PortClosed);
    m_commOpened = false;
    return false;
}

void SerialLink::resetReceive()
{
    m_control.clearInBuffer();
    m_control.setRThreshold(0);
}

void SerialLink::expectReply(int n)
{
    m_control.setRThreshold(n);
}

void SerialLink::sendFrame(const modbus::Frame &frame)
{
    const QByteArray bytes = modbus::toBytes(frame);
    qCDebug(lcLink) << "request" << bytes.toHex(' ') << "reply expected after" << m_request.replyLen
                    << "bytes";
    m_control.output(bytes);
}

void SerialLink::expect(const LinkRequest &request)
{
    m_request = request;
    expectReply(request.replyLen);
}

void SerialLink::sendRead(const LinkRequest &request)
{
    expect(request);
    sendFrame(request.frame);
}

void SerialLink::sendIfOpen(const LinkRequest &request)
{
    expect(request);
    if (m_control.portOpen()) {
        showLinkState(LinkState::Answered);
        sendFrame(request.frame);
    } else {
        showLinkState(LinkState::PortClosed);
    }
}

void SerialLink::setRecvCount(qint32 count)
{
    m_recvCount = count;
    emit recvCountChanged(count);
}

void SerialLink::setDecoder(CmdKind kind, Decoder decoder)
{
    m_decoders[kind] = std::move(decoder);
}

// Measurement and parameter replies carry values that end up on screen and, for the
// calibration, may be written back to the module: a short or corrupted reply must not be
// taken as values. The address answer goes to its decoder as it came (decodeAddress takes
// the address only from six bytes that end in their CRC, and ignores what follows them), and
// other kinds have no decoder.
bool SerialLink::replyIsTrusted(const QByteArray &reply) const
{
    switch (m_request.kind) {
    case CmdKind::Measurement:
    case CmdKind::ParameterRead:
        return modbus::hasValidCrc(reply, m_request.replyLen);
    default:
        return true;
    }
}

void SerialLink::handleCommEvent(CommEvent event)
{
    if (m_recvCount < std::numeric_limits<qint32>::max())
        ++m_recvCount;
    emit recvCountChanged(m_recvCount);

    if (event != CommEvent::Receive)
        return;

    const QByteArray reply = m_control.input();
    m_control.clearInBuffer();
    emit receiveTraceChanged(modbus::receiveTrace(reply));

    // An untrusted reply is shown and counted, not decoded: the lamp stays yellow, no good
    // reply yet.
    const bool trusted = replyIsTrusted(reply);
    qCDebug(lcLink) << "reply" << reply.toHex(' ')
                    << (trusted ? "taken" : "not trusted: not decoded");
    if (trusted) {
        if (const auto decoder = m_decoders.find(m_request.kind); decoder != m_decoders.end())
            decoder->second(reply);
        showLinkState(LinkState::Answered);
    }
    if (m_request.kind == CmdKind::Measurement)
        emit measurementReplyTaken(reply, m_request, trusted);
}

} // namespace comlink
