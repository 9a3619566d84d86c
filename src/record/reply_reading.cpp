#include "reply_reading.h"

namespace record {

Reading readingOfReply(const QByteArray &reply, const modbus::Frame &request, const QDateTime &time,
                       const QString &port)
{
    Reading reading;
    reading.time = time;
    reading.port = port;
    reading.station = request[0];

    const int count = modbus::requestField(request, 4);
    const qsizetype fullLength = 2 * qsizetype(count) + 5;
    if (reply.size() < fullLength) {
        reading.error = modbus::ExchangeError{modbus::ExchangeError::Kind::Malformed};
        return reading;
    }
    if (!modbus::hasValidCrc(reply, fullLength)) {
        reading.error = modbus::ExchangeError{modbus::ExchangeError::Kind::Crc};
        return reading;
    }
    reading.measurement = module::measurementFrom(modbus::requestField(request, 2),
                                                  modbus::readReplyRegisters(reply));
    const auto byte = [&reply](int at) { return quint8(reply[at]); };
    if (reply.size() != fullLength || byte(0) != request[0] || byte(1) != request[1]
        || byte(2) != 2 * count)
        reading.error = modbus::ExchangeError{modbus::ExchangeError::Kind::Malformed};
    return reading;
}

} // namespace record
