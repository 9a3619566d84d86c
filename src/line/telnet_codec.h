#pragma once

// The bytes of a Telnet session with COM-port control (RFC 2217), without any I/O. It takes
// received bytes and returns the serial line's data, what the client must answer and what the
// server reported; it takes the serial line's data and returns it escaped.
//
//   client: IAC WILL COM-PORT-OPTION, IAC WILL/DO BINARY, IAC WILL/DO SUPPRESS-GO-AHEAD
//   server: IAC DO COM-PORT-OPTION          (or DONT: the server has no port control)
//   client: IAC SB COM-PORT-OPTION SET-BAUDRATE <4 bytes> IAC SE, then DATASIZE, PARITY,
//           STOPSIZE likewise
//   server: the same subnegotiations with 100 added to the command: the values it now has
//
// A 0xFF in the data is sent as IAC IAC in both directions. The client refuses all other
// options (DONT to a WILL, WONT to a DO), as every Telnet client may. Telnet commands that mean
// nothing for a serial line (NOP, GA, AYT, ...) are skipped, as are the server's line and modem
// state notifications. Binary mode in both directions keeps a CR in the data from becoming CR NUL.

#include <QByteArray>

#include <map>
#include <vector>

namespace line::telnet {

enum : quint8 {
    kSe = 240,
    kSb = 250,
    kWill = 251,
    kWont = 252,
    kDo = 253,
    kDont = 254,
    kIac = 255,
    kBinary = 0,
    kSuppressGoAhead = 3,
    kComPortOption = 44,
    kSetBaudRate = 1,
    kSetDataSize = 2,
    kSetParity = 3,
    kSetStopSize = 4,
    kServerReply = 100, // added to a command in the server's answer
    kParityNone = 1,
    kStopBitsOne = 1,
};

struct ServerEvent
{
    enum class Kind {
        ComPortAccepted, // DO COM-PORT-OPTION
        ComPortRefused,  // DONT COM-PORT-OPTION
        BaudRate,        // the server's rate now, in value
        DataSize,
        Parity,
        StopSize,
    };
    Kind kind;
    quint32 value = 0;

    bool operator==(const ServerEvent &) const = default;
};

struct Received
{
    QByteArray data;   // the serial line's bytes, unescaped
    QByteArray answer; // to send to the server now (option answers)
    std::vector<ServerEvent> events;
};

class Rfc2217Codec
{
public:
    // What the client sends first: its requests for the options above.
    QByteArray start();
    // Bytes from the server, in whatever chunks they come; a command split between chunks is
    // completed by the next.
    Received receive(const QByteArray &bytes);

    // The serial line's data as it goes to the server.
    static QByteArray escape(const QByteArray &data);
    // The four settings of a line at rate, 8N1, as subnegotiations.
    static QByteArray setLine(quint32 rate);

private:
    enum class State { Data, Iac, Option, Sub, SubIac };
    // Per option: whether it is on at each end, and whether this end asked for it (an answer
    // to our own request is not answered again: that is how Telnet avoids loops).
    struct Option
    {
        bool ours = false, oursAsked = false;
        bool his = false, hisAsked = false;
    };

    void onOption(quint8 verb, quint8 option, Received &out);
    void onSubnegotiation(Received &out);

    State m_state = State::Data;
    quint8 m_verb = 0;
    QByteArray m_sub;
    std::map<quint8, Option> m_options;
};

} // namespace line::telnet
