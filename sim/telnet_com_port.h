#pragma once

// The server side of a Telnet session with COM-port control (RFC 2217), as a serial server
// speaks it: bytes from the client are data, doubled 0xFF (IAC IAC) being one 0xFF, or
// Telnet commands, which this class answers.
//
//   IAC WILL/DO x     BINARY, SUPPRESS-GO-AHEAD and COM-PORT-OPTION are taken (DO/WILL),
//                     anything else refused (DONT/WONT); a request that changes nothing gets
//                     no answer, so that two sides never loop
//   IAC SB 44 c v IAC SE   COM-PORT-OPTION command c (0-12); the answer is c + 100 with the
//                     value in effect: a rate the line cannot take is answered with the rate
//                     it keeps, which is how a server refuses one
//   other commands    (NOP, AYT, ...) ignored
//
// Pure: it is fed bytes and says what is data, what to send back and which rate is set.
// co2sim keeps it apart from the tool's own client on purpose: a peer written apart catches
// what a shared mistake would hide.

#include <QByteArray>
#include <QList>

#include <optional>

namespace sim {

namespace telnet {

inline constexpr quint8 kIac = 255;
inline constexpr quint8 kDont = 254;
inline constexpr quint8 kDo = 253;
inline constexpr quint8 kWont = 252;
inline constexpr quint8 kWill = 251;
inline constexpr quint8 kSb = 250;
inline constexpr quint8 kSe = 240;
inline constexpr quint8 kBinary = 0;
inline constexpr quint8 kEcho = 1;
inline constexpr quint8 kSuppressGoAhead = 3;
inline constexpr quint8 kComPortOption = 44;

// COM-PORT-OPTION commands from the client; the server answers each with code + 100.
enum ComPortCommand : quint8 {
    Signature = 0,
    SetBaudRate = 1,
    SetDataSize = 2,
    SetParity = 3,
    SetStopSize = 4,
    SetControl = 5,
    NotifyLineState = 6,
    NotifyModemState = 7,
    FlowControlSuspend = 8,
    FlowControlResume = 9,
    SetLineStateMask = 10,
    SetModemStateMask = 11,
    PurgeData = 12,
};
inline constexpr quint8 kServerOffset = 100;

// data with every 0xFF doubled, as it goes into the session.
QByteArray escape(QByteArrayView data);

// The rates a serial server's line takes.
bool isStandardRate(quint32 baud);

} // namespace telnet

class TelnetComPort
{
public:
    // baud: the line's rate before a client sets one (0: unknown; a query answers 0).
    explicit TelnetComPort(quint32 baud = 0);

    struct Fed
    {
        QByteArray data;            // for the serial line
        QByteArray answer;          // to send back at once, already a Telnet command stream
        bool purgeReceived = false; // the client asked to drop what the line received
    };
    Fed feed(QByteArrayView bytes);

    // The line's settings as the client left them.
    quint32 baud() const { return m_baud; }
    bool rateSetByClient() const { return m_rateSetByClient; }
    quint8 dataSize() const { return m_dataSize; }
    quint8 parity() const { return m_parity; }     // 1 none, 2 odd, 3 even, 4 mark, 5 space
    quint8 stopSize() const { return m_stopSize; } // 1 one, 2 two, 3 one and a half
    bool comPortControl() const { return m_them[telnet::kComPortOption]; }

private:
    enum class State { Data, Iac, Option, Sub, SubIac };

    void negotiate(quint8 verb, quint8 option, QByteArray &answer);
    void subnegotiate(const QByteArray &sub, Fed &fed);
    QByteArray comPortAnswer(quint8 command, QByteArrayView value, Fed &fed);

    State m_state = State::Data;
    quint8 m_verb = 0;
    QByteArray m_sub;
    bool m_us[256] = {};   // options this side performs (WILL sent)
    bool m_them[256] = {}; // options the client performs (DO sent)
    quint32 m_baud = 0;
    bool m_rateSetByClient = false;
    quint8 m_dataSize = 8;
    quint8 m_parity = 1;
    quint8 m_stopSize = 1;
    quint8 m_lineStateMask = 0;
    quint8 m_modemStateMask = 0;
};

} // namespace sim
