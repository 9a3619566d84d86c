// On Windows doctor has no /proc, groups or modes to read (its Linux checks are skipped):
// what stands for them here says nothing.

#include "system_facts.h"

#include <QFileInfo>

#include <windows.h>

namespace diagnosis {

// Unlike the Linux one, this gives the target as an absolute path, not as the link spells it.
QString rawLinkText(const QString &path)
{
    return QFileInfo(path).symLinkTarget();
}

namespace {

QString subkeyName(HKEY key, DWORD index)
{
    wchar_t name[256] = {};
    // Goes in as the room in characters and comes back as the name's length.
    DWORD size = 255;
    if (::RegEnumKeyExW(key, index, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return {};
    return QString::fromWCharArray(name, int(size));
}

} // namespace

// Goes through the FTDI bus's adapters until one has comName as its PortName; ftdi stays false
// when the bus key is absent or no adapter matches.
WindowsLatencyFacts windowsLatencyFacts(const QString &comName)
{
    WindowsLatencyFacts facts{comName, false, std::nullopt};
    HKEY bus = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS", 0,
                        KEY_READ, &bus)
        != ERROR_SUCCESS)
        return facts;
    for (DWORD i = 0;; ++i) {
        const QString device = subkeyName(bus, i);
        // The end of the list and a failed read both give an empty name, and either ends the
        // search.
        if (device.isEmpty())
            break;
        const std::wstring path
            = (device + QStringLiteral("\\0000\\Device Parameters")).toStdWString();
        HKEY parameters = nullptr;
        if (::RegOpenKeyExW(bus, path.c_str(), 0, KEY_READ, &parameters) != ERROR_SUCCESS)
            continue;
        wchar_t port[64] = {};
        // One character is held back and the array starts zeroed, so the text stays terminated
        // even if the registry value was stored without its zero.
        DWORD portSize = sizeof port - sizeof(wchar_t);
        DWORD type = 0;
        const bool named = ::RegQueryValueExW(parameters, L"PortName", nullptr, &type,
                                              reinterpret_cast<BYTE *>(port), &portSize)
                               == ERROR_SUCCESS
                           && type == REG_SZ
                           && QString::fromWCharArray(port).compare(comName, Qt::CaseInsensitive) == 0;
        // The adapter is known as FTDI from here on, even if its timer value is missing or of
        // another type; timerMs then stays unset.
        if (named) {
            facts.ftdi = true;
            DWORD timer = 0;
            DWORD timerSize = sizeof timer;
            if (::RegQueryValueExW(parameters, L"LatencyTimer", nullptr, &type,
                                   reinterpret_cast<BYTE *>(&timer), &timerSize)
                    == ERROR_SUCCESS
                && type == REG_DWORD)
                facts.timerMs = int(timer);
        }
        ::RegCloseKey(parameters);
        // Leaves the loop only after the adapter's key is closed.
        if (named)
            break;
    }
    ::RegCloseKey(bus);
    return facts;
}

// Carries over only what the caller passed; user, owner, group and mode keep their defaults.
PermissionFacts permissionFacts(const QString &deviceNode, int accessError)
{
    PermissionFacts facts;
    facts.device = deviceNode;
    facts.accessError = accessError;
    return facts;
}

} // namespace diagnosis
