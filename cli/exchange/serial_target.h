#pragma once

// Where co2ctl's exchanges go: a port as the user named it, the device it stands for, the
// rate, and how they are named in messages ("COM5 (/dev/ttyUSB0) at 9600, station 3").

#include "list_syntax.h"

#include <QString>

namespace ports {
class ComMapping;
}

namespace exchange {

struct PortTarget
{
    QString name;   // "COM5", or the device path as given
    QString device; // the path to open
    // Why there is no device, when a COMn file in the settings folder holds no address ("its
    // file /home/ann/.config/co2tool/COM8: the file is empty"); otherwise empty.
    QString unmapped;

    // "COM5 (/dev/ttyUSB0)", or the path alone
    QString where() const;
};

// The device a port name stands for: a COMn through the window's mapping (a COMn link in
// the settings folder first), a path as it is. The device is empty when a COMn maps to none.
PortTarget portTarget(const cli::PortName &port, const ports::ComMapping &mapping);

// Whether the port's rate is set at the far end, in a gateway or serial server (tcp://,
// rtu+tcp://), rather than by co2ctl (a serial port, rfc2217://).
bool rateIsFarEnds(const PortTarget &port);

// "COM5 (/dev/ttyUSB0) at 9600"; with a station, ", station 3" after it. A port whose rate is
// set at the far end has no "at".
QString placeText(const PortTarget &port, int baud, int station = 0);

} // namespace exchange
