#pragma once

// The rules of an exchange, as pure functions over bytes: the PDU a request sends, the length
// of its reply, how received bytes are cut into a reply on an RTU line (by the reply's length,
// known from the request and the reply's first bytes, then by its CRC) or matched to the request
// on a Modbus TCP line (by transaction id and unit id), and the outcome the tries lead to.
// The exchange layer (master.h) does the waiting; all of its decisions are made here.

#include "request.h"

#include "modbus/mbap.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace bus {

// The station a request goes to: its own, or the vendor's address station (250).
int stationOf(const Request &request);
// Station 0 is broadcast: every module obeys, none answers.
inline bool isBroadcast(const Request &request)
{
    return request.kind != Request::Kind::Address && request.station == 0;
}

// The request's PDU: function code and data.
QByteArray requestPdu(const Request &request);
// On an RTU line: station, PDU, CRC (low byte first).
QByteArray rtuRequest(const Request &request);

// The length of the whole RTU reply a request expects when all goes well.
int expectedRtuReplyLength(const Request &request);
// The shortest reply there is: an exception (station, function, code, CRC).
inline constexpr int kShortestRtuReply = 5;

// How the bytes at the front of an RTU line's input are classified for request.
struct RtuCut
{
    enum class Kind {
        Incomplete, // more bytes are needed before anything can be said
        Reply,      // a reply of the right station and function with a good CRC; pdu holds it
        Crc,        // a frame of the expected length whose CRC is wrong
        Mismatch,   // a good frame of another station (an echo, another master's module)
        Unframable, // a function no reply to this request can have: its length is unknown
    };
    Kind kind = Kind::Incomplete;
    QByteArray pdu;
    qsizetype consumed = 0; // the frame's bytes, for Reply, Crc and Mismatch
    // For Incomplete: the frame's whole length as far as it is known so far (at least the
    // shortest reply, an exception's 5 bytes), so that the reader need not wake earlier.
    qsizetype needed = 0;
};
RtuCut cutRtuReply(const Request &request, QByteArrayView received);

// How a Modbus TCP reply relates to the request sent with transactionId.
enum class MbapMatch {
    Reply,    // the reply to it
    Late,     // the reply to an earlier request (another id): dropped
    Mismatch, // this id but another unit: a gateway that mixes them up
};
MbapMatch matchMbap(const Request &request, quint16 transactionId, const modbus::MbapAdu &adu);

// Returns the id after id, skipping 0, since some gateways answer with 0 whatever they got.
quint16 nextTransactionId(quint16 id);

// What happened in one exchange's tries; how the last try ended decides the outcome.
struct ReplyFacts
{
    enum class End { Reply, Timeout, Disconnected };
    End end = End::Reply;
    // What arrived and was not the reply, in order of arrival (the last try's faults last).
    enum class Fault { Crc, Mismatch, Malformed };
    QList<Fault> faults;
    QByteArray pdu; // the reply: function code (with its exception bit), then data
    QString detail; // the line's reason for Disconnected; what was wrong for Malformed
};

// Returns the outcome of request from what its tries came to. A read must return as many
// registers as it asked for; a write must echo the register and value it sent. A request that
// timed out after a bad reply failed for that reason, not for silence.
Outcome outcomeOf(const Request &request, const ReplyFacts &facts);

// Line timing on a serial line (and through RFC 2217), 8N1: ten bits per character.
// How long bytes take on the wire, and the 3.5 characters of silence that mark the end of
// a frame and must precede every request.
qint64 wireNs(qsizetype bytes, int baud);
qint64 frameSilenceNs(int baud);

} // namespace bus
