/*
 * Splits a Telnet byte stream into serial data and commands, and builds the answers to option
 * negotiation and COM-port control. feed() runs a state machine byte by byte; its state, the
 * pending verb and a partial subnegotiation are members, so a command may be split at any point
 * between two calls. Finished commands go to negotiate(), or through subnegotiate() to
 * comPortAnswer(), which update the kept settings and add to the same Fed. Nothing here resets an
 * object for a new session, so one object serves one client's bytes in order.
 */
#include "telnet_com_port.h"

#include <algorithm>
#include <array>
#include <utility>

namespace sim {

namespace telnet {

QByteArray escape(QByteArrayView data)
{
    QByteArray escaped;
    escaped.reserve(data.size());
    for (const char c : data) {
        escaped.append(c);
        // The cast matters: where char is signed, 0xFF is -1 and would not equal 255.
        if (quint8(c) == kIac)
            escaped.append(c);
    }
    return escaped;
}

bool isStandardRate(quint32 baud)
{
    static constexpr std::array<quint32, 13> kRates{
        300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 28800, 38400, 57600, 115200, 230400};
    return std::find(kRates.begin(), kRates.end(), baud) != kRates.end();
}

} // namespace telnet

using namespace telnet;

namespace {

bool isTaken(quint8 option)
{
    return option == kBinary || option == kSuppressGoAhead || option == kComPortOption;
}

QByteArray bytesOf(std::initializer_list<quint8> values)
{
    QByteArray bytes;
    for (const quint8 v : values)
        bytes.append(char(v));
    return bytes;
}

QByteArray command(quint8 verb, quint8 option)
{
    return bytesOf({kIac, verb, option});
}

QByteArray word(quint32 v)
{
    // Most significant byte first, whatever the host's order: 9600 is 0x2580 and gives 00 00 25
    // 80.
    return bytesOf({quint8(v >> 24), quint8(v >> 16), quint8(v >> 8), quint8(v)});
}

// The state a SET-CONTROL request asks about, answered with the setting in effect: no flow
// control, no break, DTR and RTS on. Settings themselves are echoed as taken.
quint8 controlAnswer(quint8 value)
{
    switch (value) {
    case 0: // outbound flow control?
        return 1;
    case 4: // break?
        return 6;
    case 7: // DTR?
        return 8;
    case 10: // RTS?
        return 11;
    case 13: // inbound flow control?
        return 14;
    default:
        return value;
    }
}

} // namespace

TelnetComPort::TelnetComPort(quint32 baud)
    : m_baud(baud)
{}

TelnetComPort::Fed TelnetComPort::feed(QByteArrayView bytes)
{
    Fed fed;
    for (const char c : bytes) {
        const quint8 b = quint8(c);
        switch (m_state) {
        case State::Data:
            if (b == kIac)
                m_state = State::Iac;
            else
                fed.data.append(c);
            break;
        case State::Iac:
            // Set first, so that a doubled IAC or a command without an operand returns to data;
            // the branches for SB and the four verbs override it.
            m_state = State::Data;
            if (b == kIac) {
                fed.data.append(c);
            } else if (b == kSb) {
                // A subnegotiation cut short leaves its bytes behind, which must not run into this
                // one.
                m_sub.clear();
                m_state = State::Sub;
            } else if (b >= kWill && b <= kDont) {
                m_verb = b;
                m_state = State::Option;
            }
            break;
        case State::Option:
            negotiate(m_verb, b, fed.answer);
            m_state = State::Data;
            break;
        case State::Sub:
            if (b == kIac)
                m_state = State::SubIac;
            else
                m_sub.append(c);
            break;
        case State::SubIac:
            if (b == kIac) {
                // A doubled 0xFF within a subnegotiation is one byte of its value.
                m_sub.append(c);
                m_state = State::Sub;
            } else {
                // IAC SE ends it; anything else cuts a broken one short, which is dropped.
                if (b == kSe)
                    subnegotiate(m_sub, fed);
                m_state = State::Data;
            }
            break;
        }
    }
    return fed;
}

// std::exchange() stores the new state and returns the old one, so only a change is answered: the
// first WILL 44 gets DO 44, a second gets nothing. A refused option has no state kept, so its WILL
// or DO is refused each time.
void TelnetComPort::negotiate(quint8 verb, quint8 option, QByteArray &answer)
{
    switch (verb) {
    case kWill:
        if (!isTaken(option))
            answer += command(kDont, option);
        else if (!std::exchange(m_them[option], true))
            answer += command(kDo, option);
        break;
    case kWont:
        if (std::exchange(m_them[option], false))
            answer += command(kDont, option);
        break;
    case kDo:
        if (!isTaken(option))
            answer += command(kWont, option);
        else if (!std::exchange(m_us[option], true))
            answer += command(kWill, option);
        break;
    case kDont:
        if (std::exchange(m_us[option], false))
            answer += command(kWont, option);
        break;
    }
}

void TelnetComPort::subnegotiate(const QByteArray &sub, Fed &fed)
{
    // The option and the command code must be there; the value after them may be empty.
    if (sub.size() < 2 || quint8(sub[0]) != kComPortOption)
        return;
    const quint8 code = quint8(sub[1]);
    const QByteArray value = comPortAnswer(code, QByteArrayView(sub).sliced(2), fed);
    if (value.isNull())
        return;
    // Only the value needs escaping, since a 0xFF in it would read as IAC: a line state mask of
    // 255 goes out as IAC SB 44 110 255 255 IAC SE.
    fed.answer += bytesOf({kIac, kSb, kComPortOption, quint8(code + kServerOffset)}) + escape(value)
                  + bytesOf({kIac, kSe});
}

// The value to answer with; a null array for none.
QByteArray TelnetComPort::comPortAnswer(quint8 code, QByteArrayView value, Fed &fed)
{
    // Stores a single byte within the range, then answers with the setting in effect. Anything
    // else therefore works as a query: a data size of 0 or 9 while 8 is set is answered with 8.
    const auto byte = [&value](quint8 low, quint8 high, quint8 *setting) {
        if (value.size() == 1 && quint8(value[0]) >= low && quint8(value[0]) <= high)
            *setting = quint8(value[0]);
        return QByteArray(1, char(*setting));
    };
    switch (code) {
    case Signature:
        // An empty one asks for ours; a client's own is only for our information.
        return value.isEmpty() ? QByteArray("co2sim") : QByteArray();
    case SetBaudRate:
        // The four bytes come high byte first, so 00 00 25 80 asks for 9600. A rate outside the
        // list, 0 included, changes neither the rate nor the set-by-client flag and is answered
        // with the current rate.
        if (value.size() == 4) {
            const quint32 asked = quint32(quint8(value[0])) << 24 | quint32(quint8(value[1])) << 16
                                  | quint32(quint8(value[2])) << 8 | quint8(value[3]);
            if (isStandardRate(asked)) {
                m_baud = asked;
                m_rateSetByClient = true;
            }
        }
        return word(m_baud);
    case SetDataSize:
        return byte(5, 8, &m_dataSize);
    case SetParity:
        return byte(1, 5, &m_parity);
    case SetStopSize:
        return byte(1, 3, &m_stopSize);
    case SetControl:
        return value.size() == 1 ? QByteArray(1, char(controlAnswer(quint8(value[0]))))
                                 : QByteArray();
    case SetLineStateMask:
        return byte(0, 255, &m_lineStateMask);
    case SetModemStateMask:
        return byte(0, 255, &m_modemStateMask);
    case PurgeData:
        // Anything but one byte from 1 to 3 gets no answer and leaves the purge flag as it was.
        if (value.size() != 1 || quint8(value[0]) < 1 || quint8(value[0]) > 3)
            return {};
        fed.purgeReceived = quint8(value[0]) != 2;
        return value.toByteArray();
    default: // notifications and flow control from the client need no answer
        return {};
    }
}

} // namespace sim
