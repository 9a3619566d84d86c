#pragma once

// The server side of Modbus TCP framing, as a gateway in front of an RTU line does it:
//
//   request   transaction(2) protocol(2)=0 length(2) unit(1) PDU      length = 1 + PDU
//   on the line   unit PDU CRC (the unit id is the station)
//   reply     the request's transaction and unit, the PDU of the module's reply without its
//             station and CRC
//
// co2sim keeps this apart from the tool's own Modbus code on purpose: a peer written apart
// catches what a shared mistake would hide.

#include <QByteArray>

#include <optional>

namespace sim {

struct MbapHeader
{
    quint16 transaction = 0;
    quint16 protocol = 0;
    quint8 unit = 0;

    bool operator==(const MbapHeader &) const = default;
};

struct MbapRequest
{
    MbapHeader header;
    QByteArray pdu;

    bool operator==(const MbapRequest &) const = default;
};

// What the front of a received stream holds.
struct MbapCut
{
    enum class Kind { NeedMore, Request, Broken };
    Kind kind = Kind::NeedMore;
    MbapRequest request; // for Request
    qsizetype size = 0;  // bytes the request took from the front
};

// The PDU of one request is at most 253 bytes, as on the serial line (256 less station and CRC).
inline constexpr int kMaxPduSize = 253;

// Looks at the front of stream. Broken: a protocol id other than 0, or a length that no
// request can have; a gateway cannot find the next frame in such a stream, and closes it.
MbapCut cutMbapRequest(QByteArrayView stream);

// The RTU request a gateway puts on its line for request.
QByteArray rtuFromMbap(const MbapRequest &request);

// The MBAP reply for a module's RTU reply to a request with header, or nothing when the
// bytes are not one whole reply from that station with a good CRC (a gateway then waits on
// until its time-out).
std::optional<QByteArray> mbapFromRtu(const MbapHeader &header, QByteArrayView rtuReply);

// A gateway's own exception reply: 0x0A path unavailable, 0x0B target device failed to respond.
QByteArray mbapException(const MbapHeader &header, quint8 function, quint8 code);

inline constexpr quint8 kPathUnavailable = 0x0A;
inline constexpr quint8 kTargetFailedToRespond = 0x0B;

} // namespace sim
