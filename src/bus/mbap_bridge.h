#pragma once

// The window speaks RTU; a Modbus TCP gateway speaks MBAP. The bridge turns each RTU request
// into the MBAP request a gateway takes (the station as unit id, a transaction id by the one
// rule of this layer, nextTransactionId) and the gateway's answer back into the RTU reply a
// module on a serial line would have sent, CRC and all, so that the window's rules see no
// difference. Pure: bytes in, bytes out.
//
// Only the answer to the latest request counts: one with another transaction id or unit id
// (a late answer to an earlier request) is dropped, as a serial line would have lost it.

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>

#include <optional>

namespace bus {

class MbapBridge
{
public:
    // The MBAP request for one whole RTU request (station, function, data, CRC); nothing for
    // bytes that are none (too short, a bad CRC): a module would not answer them either.
    std::optional<QByteArray> request(QByteArrayView rtu);

    // Bytes from the gateway, in whatever chunks: the RTU replies they complete.
    QByteArray receive(QByteArrayView bytes);

    // What receive() dropped since last asked, for the log: one line each.
    QStringList takeDropped();

private:
    QByteArray m_stream;
    quint16 m_lastId = 0;
    std::optional<quint16> m_awaitedId;
    quint8 m_awaitedUnit = 0;
    QStringList m_dropped;
};

} // namespace bus
