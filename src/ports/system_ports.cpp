/*
 * Formats a port's ids and orders port lists by name.
 */
#include "system_ports.h"

#include <QCollator>

#include <algorithm>

namespace ports {

QString SerialPortInfo::vidPidText() const
{
    if (!vendorId || !productId)
        return {};
    // Zero-padded to four hex digits: 0x403 gives "0403".
    return QStringLiteral("%1:%2")
        .arg(*vendorId, 4, 16, QLatin1Char('0'))
        .arg(*productId, 4, 16, QLatin1Char('0'));
}

void sortByName(QList<SerialPortInfo> &ports)
{
    QCollator natural;
    // Compares digit runs by value; plain text order would put "10" before "2".
    natural.setNumericMode(true);
    std::sort(ports.begin(), ports.end(), [&](const SerialPortInfo &a, const SerialPortInfo &b) {
        return natural.compare(a.name, b.name) < 0;
    });
}

} // namespace ports
