#include "com_device.h"

namespace ports {

// COM1-COM9 are names of devices on Windows, never files: a file called COM5 cannot be made
// there, and the address files of every system (COMn-address.txt) are all there is.
std::optional<ComTarget> comEntryTarget(const QDir &, int)
{
    return std::nullopt;
}

QString systemComDevice(int commPort)
{
    return QStringLiteral("COM%1").arg(commPort);
}

int lastComNumber()
{
    return 255;
}

PortSystem portSystem()
{
    return PortSystem::Windows;
}

} // namespace ports
