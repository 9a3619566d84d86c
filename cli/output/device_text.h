#pragma once

// The `device` column of scan, survey and ports: the device node a port leads to, its links
// followed (a COMn link of the settings folder, a /dev/serial/by-id name), so that the three
// commands name one device the same way and a script can join their rows on it. The name as
// given stays in `port`, the stable name in `by_id`.

#include "line/line_address.h"

#include <QString>

namespace output {

// The node path leads to; path itself when it leads nowhere (a device that is not there, a
// network address).
QString deviceNodeOf(const QString &path);

// A port as the rows of scan and survey show it, in one text: the name as given and, when it
// leads elsewhere, the device node of the device column: "COM5 (/dev/ttyUSB0)", "tcp://...".
QString portAndNode(const QString &name, const QString &path);

// A file's path as its system writes it: C:\Users\ann\co2tool\comm.set on Windows, as it is
// on Linux.
QString nativePath(const QString &path);

// The box a network address names: "a Modbus TCP gateway or device", "a serial server in raw
// mode", "a serial server with RFC 2217 control"; empty for a serial device.
QString networkBoxText(line::LineAddress::Kind kind);

} // namespace output
