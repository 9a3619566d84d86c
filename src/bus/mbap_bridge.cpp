/*
 * Converts between RTU and MBAP around one awaited pair of transaction and unit id. request()
 * overwrites the pair, so an earlier request's answer no longer matches. receive() clears the id
 * on a match and keeps an incomplete frame for its next call.
 */
#include "mbap_bridge.h"

#include "exchange_rules.h"

#include "modbus/frame.h"
#include "modbus/mbap.h"

namespace bus {

std::optional<QByteArray> MbapBridge::request(QByteArrayView rtu)
{
    // at least station, function and two CRC bytes
    if (rtu.size() < 4 || !modbus::hasValidCrc(rtu, 4))
        return std::nullopt;
    m_lastId = nextTransactionId(m_lastId);
    const quint16 id = m_lastId;
    m_awaitedId = id;
    m_awaitedUnit = quint8(rtu[0]);
    // Leaves out the station and both CRC bytes: an 8-byte request passes on the 5 bytes from
    // index 1.
    return modbus::mbapRequest(id, m_awaitedUnit, rtu.sliced(1, rtu.size() - 3));
}

QByteArray MbapBridge::receive(QByteArrayView bytes)
{
    m_stream += bytes;
    QByteArray replies;
    for (;;) {
        const modbus::MbapCut cut = modbus::cutMbap(m_stream);
        if (cut.kind == modbus::MbapCut::Kind::Incomplete)
            break;
        // Removed before the checks, as either continue below would otherwise cut the same bytes
        // again.
        m_stream.remove(0, cut.consumed);
        if (cut.kind == modbus::MbapCut::Kind::Malformed) {
            m_dropped << QStringLiteral("malformed: %1").arg(cut.fault);
            continue;
        }
        const modbus::MbapAdu &adu = cut.adu;
        if (!m_awaitedId || adu.transactionId != *m_awaitedId || adu.unitId != m_awaitedUnit) {
            m_dropped << QStringLiteral("unawaited reply, transaction %1, unit %2")
                             .arg(adu.transactionId)
                             .arg(adu.unitId);
            continue;
        }
        m_awaitedId.reset(); // only one reply per request
        replies += modbus::withCrc(char(adu.unitId) + adu.pdu);
    }
    return replies;
}

QStringList MbapBridge::takeDropped()
{
    return std::exchange(m_dropped, {});
}

} // namespace bus
