#pragma once

// The serial link: how every command prepares, sends and awaits its one exchange.
//
//   command handler --(checkPortForRequest, resetReceive, sendRead/sendIfOpen)--> port
//   port --(CommEvent)--> receive handler --(reply, by CmdKind)--> decoder --> window fields
//
// One request is outstanding at a time and a reply is recognised by its length alone:
// when the request's reply length of bytes waits, the receive handler takes them all. A
// reply to a measurement or parameter read is decoded only when it is long enough and ends
// in a good CRC; the receive trace shows every reply regardless.
//
// The link knows nothing of the window: it reports the state of the exchange (which the
// window shows as its lamps) and that a read found the port closed (which the window says
// in a message box).

#include "modbus/frame.h"
#include "serial_control.h"

#include <QObject>

#include <functional>
#include <map>

namespace comlink {

// Which command awaits the reply: it chooses the reply's decoder.
enum class CmdKind {
    None, // no command awaits a reply (right after a port opened)
    Measurement,
    ParameterRead,
    ParameterWrite,
    AddressRead,
};

// A request as the link sends it: the frame, which command waits for its reply, and after
// how many bytes the reply is taken.
struct LinkRequest
{
    modbus::Frame frame{};
    CmdKind kind = CmdKind::None;
    qint16 replyLen = 0;
};

// Where the exchange stands.
enum class LinkState {
    PortClosed, // the last command found the port closed, or none has run since the start
    Awaiting,   // a read request is about to go out and its reply is awaited
    Answered,   // a reply arrived, or a write or address frame went out
};

class SerialLink : public QObject
{
    Q_OBJECT

public:
    using Decoder = std::function<void(const QByteArray &reply)>;

    explicit SerialLink(SerialControl &control, QObject *parent = nullptr);

    SerialControl &control() { return m_control; }

    // Arms the control right after a port was opened: a receive event per byte.
    void openOnComm();
    void showLinkState(LinkState state);
    // For the read commands: state Awaiting and true when the port is open; otherwise
    // portClosedForRequest (the window's message), state PortClosed, CommOpened false, and
    // false.
    bool checkPortForRequest();
    void resetReceive();
    void expectReply(int n);
    void sendFrame(const modbus::Frame &frame);

    // Takes request as the one awaited: its kind and reply length, and the receive event
    // after that many bytes. Sends nothing.
    void expect(const LinkRequest &request);
    // A read, once checkPortForRequest and resetReceive passed: expect, then sendFrame.
    void sendRead(const LinkRequest &request);
    // The write and address commands: expect, then the state Answered and the send when the
    // port is open, else the state PortClosed only.
    void sendIfOpen(const LinkRequest &request);

    CmdKind cmdKind() const { return m_request.kind; }
    qint16 replyLen() const { return m_request.replyLen; }
    // The request whose reply is awaited (or was last awaited).
    const LinkRequest &request() const { return m_request; }

    qint32 recvCount() const { return m_recvCount; }
    void setRecvCount(qint32 count);

    bool commOpened() const { return m_commOpened; }
    void setCommOpened(bool opened) { m_commOpened = opened; }

    LinkState state() const { return m_state; }

    void setDecoder(CmdKind kind, Decoder decoder);

    // The receive handler: counts every event, then takes, shows and decodes a reply.
    void handleCommEvent(CommEvent event);

signals:
    // A read command found the port closed. Emitted before the state turns PortClosed; the
    // window shows its message here and the command goes on once it is closed.
    void portClosedForRequest();
    void stateChanged(LinkState state);
    void recvCountChanged(qint32 count);
    void receiveTraceChanged(const QString &trace);
    // A reply taken while a measurement was awaited, trusted (decoded) or not, with the
    // request it answered: the window records every one. Emitted once the reply has been
    // shown, decoded and the state set.
    void measurementReplyTaken(const QByteArray &reply, const LinkRequest &request, bool trusted);

private:
    bool replyIsTrusted(const QByteArray &reply) const;

    SerialControl &m_control;
    LinkRequest m_request;
    qint32 m_recvCount = 0;
    bool m_commOpened = false;
    LinkState m_state = LinkState::PortClosed;
    std::map<CmdKind, Decoder> m_decoders;
};

} // namespace comlink
