#include "system_ports.h"

namespace ports {

QString SerialPortInfo::vidPidText() const
{
    if (!vendorId || !productId)
        return {};
    return QStringLiteral("%1:%2")
        .arg(*vendorId, 4, 16, QLatin1Char('0'))
        .arg(*productId, 4, 16, QLatin1Char('0'));
}

} // namespace ports
