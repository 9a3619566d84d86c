#pragma once

// Modbus TCP's application data unit: the MBAP header before a PDU.
//
//   transaction id (2) | protocol id (2, always 0) | length (2) | unit id (1) | PDU
//
// All fields high byte first; length counts the unit id and the PDU. A gateway answers with
// the transaction id and unit id of the request, which is how a reply is matched to its
// request (there is no CRC: TCP keeps the bytes whole). Pure functions over bytes.
//
// A stream is cut one ADU at a time from its front. A header that cannot be one (another
// protocol id, a length no PDU has) leaves no way to find where the next ADU starts: the
// rest of the stream is malformed and is to be dropped whole.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace modbus {

inline constexpr int kMbapHeaderLength = 7; // up to and with the unit id
inline constexpr int kMbapMaxPdu = 253;     // as on a serial line
inline constexpr quint16 kModbusTcpPort = 502;

// The request ADU for pdu (function code and data).
QByteArray mbapRequest(quint16 transactionId, quint8 unitId, QByteArrayView pdu);

struct MbapAdu
{
    quint16 transactionId = 0;
    quint8 unitId = 0;
    QByteArray pdu; // function code (with its exception bit) and data
};

struct MbapCut
{
    enum class Kind {
        Incomplete, // more bytes are needed; nothing is consumed
        Adu,        // adu is the next ADU; consumed its length
        Malformed,  // the header is not one; consumed the whole stream
    };
    Kind kind = Kind::Incomplete;
    MbapAdu adu;
    qsizetype consumed = 0;
    QString fault; // for Malformed: what is wrong, for people
};

// The first ADU of stream, as far as it has arrived.
MbapCut cutMbap(QByteArrayView stream);

} // namespace modbus
