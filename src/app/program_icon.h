#pragma once

#include <QIcon>

namespace app {

// The program's icon, a CO2 gauge, at 16, 24, 32, 48 and 256 pixels.
QIcon programIcon();

} // namespace app
