#include "exchange_error.h"

namespace modbus {

QString ExchangeError::text() const
{
    switch (kind) {
    case Kind::Timeout:
        return QStringLiteral("timeout");
    case Kind::Crc:
        return QStringLiteral("crc");
    case Kind::Exception:
        return QStringLiteral("exception %1").arg(exceptionCode);
    case Kind::Malformed:
        return QStringLiteral("malformed");
    case Kind::Disconnected:
        break;
    }
    return QStringLiteral("disconnected");
}

} // namespace modbus
