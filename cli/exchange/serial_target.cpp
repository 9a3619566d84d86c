/*
 * Turns a port name into the device it stands for and into the text that messages use: portTarget
 * fills a PortTarget, and placeText words it, leaving out the rate when rateIsFarEnds finds that a
 * gateway or serial server sets it.
 */
#include "serial_target.h"

#include "output/device_text.h"

#include "line/line_address.h"
#include "ports/com_mapping.h"

#include <QDir>

using namespace cli;

namespace exchange {

QString PortTarget::where() const
{
    return name == device || device.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, device);
}

PortTarget portTarget(const PortName &port, const ports::ComMapping &mapping)
{
    if (port.comNumber > 0) {
        const ports::ComTarget target = mapping.target(port.comNumber);
        PortTarget result{port.text(), target.device, {}};
        if (!target.problem.isEmpty())
            result.unmapped = QStringLiteral("its file %1: %2")
                                  .arg(output::nativePath(target.file), target.problem);
        return result;
    }
    // Name and device are equal here, so where() prints the path once, without brackets.
    return {port.path, port.path, {}};
}

bool rateIsFarEnds(const PortTarget &port)
{
    if (!line::isNetworkAddress(port.device))
        return false;
    const auto address = line::parseLineAddress(port.device);
    // An address that does not parse counts as false, so placeText still prints the rate.
    return address && address->kind != line::LineAddress::Kind::Rfc2217;
}

QString placeText(const PortTarget &port, int baud, int station)
{
    QString text = rateIsFarEnds(port) ? port.where()
                                       : QStringLiteral("%1 at %2").arg(port.where()).arg(baud);
    if (station > 0)
        text += QStringLiteral(", station %1").arg(station);
    return text;
}

} // namespace exchange
