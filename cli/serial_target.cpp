#include "serial_target.h"

#include "ports/com_mapping.h"

QString PortTarget::where() const
{
    return name == device || device.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, device);
}

PortTarget portTarget(const PortName &port, const ComMapping &mapping)
{
    if (port.comNumber > 0)
        return {port.text(), mapping.devicePath(port.comNumber)};
    return {port.path, port.path};
}

QString placeText(const PortTarget &port, int baud, int station)
{
    QString text = QStringLiteral("%1 at %2").arg(port.where()).arg(baud);
    if (station > 0)
        text += QStringLiteral(", station %1").arg(station);
    return text;
}
