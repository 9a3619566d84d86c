/*
 * Builds the icon from five resource pictures, one for each listed size.
 */
#include "program_icon.h"

namespace app {

QIcon programIcon()
{
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 256})
        icon.addFile(QStringLiteral(":/icons/co2tool-%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace app
