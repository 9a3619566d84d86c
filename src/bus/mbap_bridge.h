#pragma once

// The window speaks RTU; a Modbus TCP gateway speaks MBAP. The bridge turns each RTU request
// into the MBAP request a gateway accepts (the station as unit id, a transaction id from this
// layer's single rule, nextTransactionId). It turns the gateway's answer back into the RTU reply
// a module on a serial line would have sent, CRC included, so that the window's rules see no
// difference. Pure: bytes in, bytes out.
//
// Only the answer to the latest request counts: one with another transaction id or unit id
// (a late answer to an earlier request) is dropped, as if a serial line had lost it.

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>

#include <optional>

namespace bus {

class MbapBridge
{
public:
    // The MBAP request for one whole RTU request (station, function, data, CRC). Nothing for
    // bytes that are not a request (too short, a bad CRC): a module would not answer them either.
    std::optional<QByteArray> request(QByteArrayView rtu);

    // Takes bytes from the gateway, in chunks of any size; returns the RTU replies they complete.
    QByteArray receive(QByteArrayView bytes);

    // What receive() dropped since the last call, for the log: one line per dropped item.
    QStringList takeDropped();

private:
    QByteArray m_stream;
    quint16 m_lastId = 0;
    std::optional<quint16> m_awaitedId;
    quint8 m_awaitedUnit = 0;
    QStringList m_dropped;
};

} // namespace bus
