// The ports on Windows: the present devices of the Ports and Modem classes (SetupAPI), each
// with its COM name (the PortName of its device key), friendly name and maker, and the USB
// ids and serial number of its instance id (instance_id.h), then the names of
// HKLM\HARDWARE\DEVICEMAP\SERIALCOMM not seen yet: ports of drivers outside those classes, and
// the only list Wine fills.

#include "instance_id.h"
#include "system_ports.h"


#include <algorithm>

#include <windows.h>

#include <cfgmgr32.h>
#include <initguid.h> // before devguid.h: the class GUIDs defined here, not looked for elsewhere
#include <devguid.h>
#include <setupapi.h>

namespace ports {

namespace {

QString registryText(HKEY key, const wchar_t *name)
{
    wchar_t value[256] = {};
    DWORD size = sizeof value - sizeof(wchar_t);
    DWORD type = 0;
    if (::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE *>(value), &size)
            != ERROR_SUCCESS
        || (type != REG_SZ && type != REG_EXPAND_SZ))
        return {};
    return QString::fromWCharArray(value, int(size / sizeof(wchar_t))).remove(QChar(0)).trimmed();
}

QString deviceProperty(HDEVINFO set, SP_DEVINFO_DATA &info, DWORD property)
{
    wchar_t value[512] = {};
    if (!::SetupDiGetDeviceRegistryPropertyW(set, &info, property, nullptr,
                                             reinterpret_cast<BYTE *>(value),
                                             sizeof value - sizeof(wchar_t), nullptr))
        return {};
    return QString::fromWCharArray(value).trimmed();
}

QString instanceIdOf(DEVINST device)
{
    wchar_t id[MAX_DEVICE_ID_LEN + 1] = {};
    if (::CM_Get_Device_IDW(device, id, MAX_DEVICE_ID_LEN, 0) != CR_SUCCESS)
        return {};
    return QString::fromWCharArray(id);
}

// The USB ids and serial number of a port, from its own instance id or, where that names no
// serial number (a composite device's interface, an id Windows made up), from its parents'.
UsbIdentity identityOf(DEVINST device)
{
    UsbIdentity identity = usbIdentityOf(instanceIdOf(device));
    DEVINST at = device;
    for (int up = 0; up < 3 && identity.serialNumber.isEmpty(); ++up) {
        DEVINST parent = 0;
        if (::CM_Get_Parent(&parent, at, 0) != CR_SUCCESS)
            break;
        const UsbIdentity above = usbIdentityOf(instanceIdOf(parent));
        if (!identity.vendorId) {
            identity.vendorId = above.vendorId;
            identity.productId = above.productId;
        }
        identity.serialNumber = above.serialNumber;
        at = parent;
    }
    return identity;
}

void addClass(const GUID &deviceClass, QList<SerialPortInfo> &found)
{
    const HDEVINFO set = ::SetupDiGetClassDevsW(&deviceClass, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE)
        return;
    SP_DEVINFO_DATA info{};
    info.cbSize = sizeof info;
    for (DWORD i = 0; ::SetupDiEnumDeviceInfo(set, i, &info); ++i) {
        const HKEY key = ::SetupDiOpenDevRegKey(set, &info, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE)
            continue;
        const QString name = registryText(key, L"PortName");
        ::RegCloseKey(key);
        if (!name.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
            continue; // a printer port, a modem without a COM name
        SerialPortInfo port;
        port.name = port.systemLocation = name;
        port.description = deviceProperty(set, info, SPDRP_FRIENDLYNAME);
        if (port.description.isEmpty())
            port.description = deviceProperty(set, info, SPDRP_DEVICEDESC);
        port.manufacturer = deviceProperty(set, info, SPDRP_MFG);
        const UsbIdentity identity = identityOf(info.DevInst);
        port.vendorId = identity.vendorId;
        port.productId = identity.productId;
        port.serialNumber = identity.serialNumber;
        found << port;
    }
    ::SetupDiDestroyDeviceInfoList(set);
}

void addSerialComm(QList<SerialPortInfo> &found)
{
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key)
        != ERROR_SUCCESS)
        return;
    for (DWORD i = 0;; ++i) {
        wchar_t valueName[256] = {};
        DWORD nameSize = 255;
        wchar_t data[256] = {};
        DWORD dataSize = sizeof data - sizeof(wchar_t);
        DWORD type = 0;
        const LONG result = ::RegEnumValueW(key, i, valueName, &nameSize, nullptr, &type,
                                            reinterpret_cast<BYTE *>(data), &dataSize);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        if (result != ERROR_SUCCESS || type != REG_SZ)
            continue;
        const QString name = QString::fromWCharArray(data).trimmed();
        const bool seen = std::any_of(found.begin(), found.end(), [&](const SerialPortInfo &p) {
            return p.name.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (!name.isEmpty() && !seen)
            found << SerialPortInfo{name, name, {}, {}, {}, {}, {}};
    }
    ::RegCloseKey(key);
}

} // namespace

QList<SerialPortInfo> systemSerialPorts()
{
    QList<SerialPortInfo> found;
    addClass(GUID_DEVCLASS_PORTS, found);
    addClass(GUID_DEVCLASS_MODEM, found);
    addSerialComm(found);
    sortByName(found);
    return found;
}

} // namespace ports
