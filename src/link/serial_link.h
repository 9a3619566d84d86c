#pragma once

// The serial link: how every command prepares, sends and awaits its one exchange.
//
//   command handler --(CheckPortForRequest, ResetReceive, ExpectReply, SendFrame/SendIfOpen)--> port
//   port --(CommEvent)--> receive handler --(reply, by CmdKind)--> decoder --> window fields
//
// One request is outstanding at a time and a reply is recognised by its length alone:
// when ExpectReply's count of bytes waits, the receive handler takes them all. A reply to a
// measurement or parameter read is decoded only when it is long enough and ends in a good
// CRC; the receive trace shows every reply regardless.

#include "modbus/frame.h"
#include "notifier.h"
#include "serial_control.h"

#include <QObject>

#include <functional>
#include <map>

enum class CmdKind : qint16 {
    None = 0,
    Measurement = 1,
    ParameterRead = 2,
    ParameterWrite = 3,
    AddressRead = 5,
};

// The three stacked status lamps; the one in front is the one seen.
enum class Lamp { NotConnected, Yellow, Connected };

class SerialLink : public QObject
{
    Q_OBJECT

public:
    using Decoder = std::function<void(const QByteArray &reply)>;

    SerialLink(SerialControl &control, Notifier &notifier, QObject *parent = nullptr);

    SerialControl &control() { return m_control; }

    // Arms the control right after a port was opened: a receive event per byte.
    void OpenOnComm();
    void ShowLinkState(Lamp lamp);
    // For the read commands: yellow lamp and true when the port is open; otherwise the port
    // message, red lamp, CommOpened false, and false.
    bool CheckPortForRequest();
    void ResetReceive();
    void ExpectReply(int n);
    void SendFrame(const modbus::Frame &frame);
    // For the write and address commands: green lamp and send when open, else red lamp only.
    void SendIfOpen(const modbus::Frame &frame);

    CmdKind cmdKind() const { return m_cmdKind; }
    void setCmdKind(CmdKind kind) { m_cmdKind = kind; }
    qint16 replyLen() const { return m_replyLen; }
    void setReplyLen(qint16 length) { m_replyLen = length; }

    qint32 recvCount() const { return m_recvCount; }
    void setRecvCount(qint32 count);

    bool commOpened() const { return m_commOpened; }
    void setCommOpened(bool opened) { m_commOpened = opened; }

    Lamp lamp() const { return m_lamp; }

    void setDecoder(CmdKind kind, Decoder decoder);

    // The receive handler: counts every event, then takes, shows and decodes a reply.
    void handleCommEvent(CommEvent event);

signals:
    void lampChanged(Lamp lamp);
    void recvCountChanged(qint32 count);
    void receiveTraceChanged(const QString &trace);

private:
    bool replyIsTrusted(const QByteArray &reply) const;

    SerialControl &m_control;
    Notifier &m_notifier;
    CmdKind m_cmdKind = CmdKind::None;
    qint16 m_replyLen = 0;
    qint32 m_recvCount = 0;
    bool m_commOpened = false;
    Lamp m_lamp = Lamp::NotConnected;
    std::map<CmdKind, Decoder> m_decoders;
};

// The message of a read command that finds the port closed.
inline const char16_t kPortClosedMessage[] = u"打开串口出错，请确定串口是否已被占用";
