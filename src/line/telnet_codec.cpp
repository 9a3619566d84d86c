/*
 * Runs the client's side of a Telnet session as a byte-by-byte state machine that does no I/O.
 * Received bytes become line data, option answers and events, gathered in one result for the
 * caller to act on. The parser state and the option table outlive each call, so a command may be
 * cut anywhere between chunks; nothing resets them, so each session needs its own codec. start()
 * must come before the server's answers are parsed, because it records which options were asked
 * for.
 */
#include "telnet_codec.h"

#include <initializer_list>

namespace line::telnet {

namespace {

// The longest subnegotiation we read: the option, the command and a rate, with room for a
// server's signature text. Longer ones are truncated, so that a broken or hostile server
// cannot make us buffer its whole stream.
constexpr int kMaxSubnegotiation = 64;

QByteArray bytes(std::initializer_list<quint8> list)
{
    QByteArray out;
    for (const quint8 b : list)
        out += char(b);
    return out;
}

bool weMay(quint8 option)
{
    return option == kBinary || option == kSuppressGoAhead || option == kComPortOption;
}

// The COM port option is missing here: only the client offers it, so a server's WILL for it is
// answered with DONT.
bool heMay(quint8 option)
{
    return option == kBinary || option == kSuppressGoAhead;
}

QByteArray command(quint8 verb, quint8 option)
{
    return bytes({kIac, verb, option});
}

// Only the value is escaped, as it may hold 0xFF: rate 255 is 00 00 00 FF and goes out as 00 00 00
// FF FF. The framing IACs must stay single.
QByteArray subnegotiation(quint8 code, const QByteArray &value)
{
    return bytes({kIac, kSb, kComPortOption, code}) + Rfc2217Codec::escape(value)
           + bytes({kIac, kSe});
}

} // namespace

QByteArray Rfc2217Codec::start()
{
    QByteArray out;
    for (const quint8 option : {kComPortOption, kBinary, kSuppressGoAhead}) {
        // Noted before any reply can arrive, so that the server's DO is taken as agreement and not
        // answered with a second WILL.
        m_options[option].oursAsked = true;
        out += command(kWill, option);
    }
    for (const quint8 option : {kBinary, kSuppressGoAhead}) {
        m_options[option].hisAsked = true;
        out += command(kDo, option);
    }
    return out;
}

QByteArray Rfc2217Codec::escape(const QByteArray &data)
{
    if (!data.contains(char(kIac)))
        return data;
    QByteArray out;
    out.reserve(data.size() + 8);
    for (const char c : data) {
        out += c;
        if (quint8(c) == kIac)
            out += c;
    }
    return out;
}

QByteArray Rfc2217Codec::setLine(quint32 rate)
{
    // Most significant byte first: 19200 is 0x4B00, sent as 00 00 4B 00.
    const QByteArray rateBytes
        = bytes({quint8(rate >> 24), quint8(rate >> 16), quint8(rate >> 8), quint8(rate)});
    return subnegotiation(kSetBaudRate, rateBytes) + subnegotiation(kSetDataSize, bytes({8}))
           + subnegotiation(kSetParity, bytes({kParityNone}))
           + subnegotiation(kSetStopSize, bytes({kStopBitsOne}));
}

Received Rfc2217Codec::receive(const QByteArray &bytes)
{
    Received out;
    for (const char c : bytes) {
        const quint8 b = quint8(c);
        switch (m_state) {
        case State::Data:
            if (b == kIac)
                m_state = State::Iac;
            else
                out.data += c;
            break;
        case State::Iac:
            if (b == kIac) {
                out.data += c;
                m_state = State::Data;
            } else if (b >= kWill && b <= kDont) {
                m_verb = b;
                m_state = State::Option;
            } else if (b == kSb) {
                m_sub.clear();
                m_state = State::Sub;
            } else {
                m_state = State::Data; // NOP, GA, AYT, a stray SE...: nothing for a serial line
            }
            break;
        case State::Option:
            onOption(m_verb, b, out);
            m_state = State::Data;
            break;
        case State::Sub:
            // Bytes past the limit are dropped but the state stays, so the closing IAC SE is still
            // found and the data after it is read correctly.
            if (b == kIac)
                m_state = State::SubIac;
            else if (m_sub.size() < kMaxSubnegotiation)
                m_sub += c;
            break;
        case State::SubIac:
            if (b == kIac) {
                if (m_sub.size() < kMaxSubnegotiation)
                    m_sub += c;
                m_state = State::Sub;
            } else if (b == kSe) {
                onSubnegotiation(out);
                m_state = State::Data;
            } else {
                // A command inside a subnegotiation: the server abandoned it; handle the command.
                m_state = State::Iac;
                // Feeds the byte through again as the one following an IAC: a WILL goes on to its
                // option, an SB starts afresh. The unfinished subnegotiation is never reported.
                // The nested call goes no deeper, since the state is no longer SubIac.
                const Received rest = receive(QByteArray(1, c));
                out.data += rest.data;
                out.answer += rest.answer;
                out.events.insert(out.events.end(), rest.events.begin(), rest.events.end());
            }
            break;
        }
    }
    return out;
}

void Rfc2217Codec::onOption(quint8 verb, quint8 option, Received &out)
{
    Option &o = m_options[option];
    switch (verb) {
    case kWill: // the server will, or agrees to our DO
        if (heMay(option)) {
            // Answers only a change the server began; a WILL that repeats the current state or
            // agrees to our DO gets no reply.
            if (!o.his && !o.hisAsked)
                out.answer += command(kDo, option);
            o.his = true;
        } else {
            out.answer += command(kDont, option);
        }
        o.hisAsked = false;
        break;
    case kWont:
        if (o.his && !o.hisAsked)
            out.answer += command(kDont, option);
        o.his = false;
        o.hisAsked = false;
        break;
    case kDo: // the server asks us to, or agrees to our WILL
        if (weMay(option)) {
            if (!o.ours && !o.oursAsked)
                out.answer += command(kWill, option);
            // Must run before ours is set: the event marks the change from off to on, so a
            // repeated DO reports nothing new.
            if (option == kComPortOption && !o.ours)
                out.events.push_back({ServerEvent::Kind::ComPortAccepted});
            o.ours = true;
        } else {
            out.answer += command(kWont, option);
        }
        o.oursAsked = false;
        break;
    case kDont:
        if (o.ours && !o.oursAsked)
            out.answer += command(kWont, option);
        // Covers both a refusal of our offer and a later withdrawal. The flags are cleared below,
        // so a second DONT adds no event.
        if (option == kComPortOption && (o.ours || o.oursAsked))
            out.events.push_back({ServerEvent::Kind::ComPortRefused});
        o.ours = false;
        o.oursAsked = false;
        break;
    }
}

void Rfc2217Codec::onSubnegotiation(Received &out)
{
    // Option, code and at least one value byte: the value[0] reads below rely on this.
    if (m_sub.size() < 3 || quint8(m_sub[0]) != kComPortOption)
        return;
    const quint8 code = quint8(m_sub[1]);
    const QByteArray value = m_sub.mid(2);
    using Kind = ServerEvent::Kind;
    switch (code) {
    case kServerReply + kSetBaudRate:
        // Each byte is made unsigned before widening, or a negative char would fill the upper bits
        // with ones. 00 01 C2 00 gives 0x1C200, which is 115200. Any other length is ignored.
        if (value.size() == 4)
            out.events.push_back(
                {Kind::BaudRate, quint32(quint8(value[0])) << 24 | quint32(quint8(value[1])) << 16
                                     | quint32(quint8(value[2])) << 8 | quint32(quint8(value[3]))});
        break;
    case kServerReply + kSetDataSize:
        out.events.push_back({Kind::DataSize, quint8(value[0])});
        break;
    case kServerReply + kSetParity:
        out.events.push_back({Kind::Parity, quint8(value[0])});
        break;
    case kServerReply + kSetStopSize:
        out.events.push_back({Kind::StopSize, quint8(value[0])});
        break;
    default:
        break; // line and modem state, flow control, signature: nothing we act on
    }
}

} // namespace line::telnet
