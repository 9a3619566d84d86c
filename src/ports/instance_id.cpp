#include "instance_id.h"

#include <QRegularExpression>

namespace ports {

UsbIdentity usbIdentityOf(const QString &instanceId)
{
    UsbIdentity identity;
    static const QRegularExpression ids(QStringLiteral("VID_([0-9A-F]{4})[&+]PID_([0-9A-F]{4})"),
                                        QRegularExpression::CaseInsensitiveOption);
    const auto m = ids.match(instanceId);
    if (!m.hasMatch())
        return identity;
    identity.vendorId = quint16(m.captured(1).toUInt(nullptr, 16));
    identity.productId = quint16(m.captured(2).toUInt(nullptr, 16));

    const QStringList parts = instanceId.split(QLatin1Char('\\'));
    const QString bus = parts.value(0).toUpper();
    // A serial number is a plain word; what has '&' in it is Windows' own id for a device
    // without one.
    static const QRegularExpression word(QStringLiteral("^[0-9A-Za-z_.-]+$"));
    if (bus == QLatin1String("USB") && parts.size() >= 3) {
        if (word.match(parts[2]).hasMatch())
            identity.serialNumber = parts[2];
    } else if (bus == QLatin1String("FTDIBUS") && parts.size() >= 2) {
        const QStringList fields = parts[1].split(QLatin1Char('+'));
        QString serial = fields.size() >= 3 ? fields[2] : QString();
        // The chip's port letter, which the serial number itself does not have.
        if (serial.size() > 1 && serial.back() >= QLatin1Char('A') && serial.back() <= QLatin1Char('Z'))
            serial.chop(1);
        if (word.match(serial).hasMatch())
            identity.serialNumber = serial;
    }
    return identity;
}

} // namespace ports
