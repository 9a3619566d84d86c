#pragma once

// Which device a port number ("COM4" is 4) stands for on this machine.
//
// The tool's settings folder (settings_dir.h) comes first. A small text file named
// COMn-address.txt holds a network address (tcp://HOST[:PORT], rtu+tcp://HOST:PORT or
// rfc2217://HOST:PORT, line/line_address.h) for a bus behind a gateway or serial server, on
// every system. The same file may name a serial port of this computer instead ("COM20"): the
// window's list stops at COM16, and an adapter that Windows numbered higher is reached
// through a slot of the list this way. On Linux an entry named COMn itself comes before it:
// a symbolic link to a device, or a text file holding an address as COMn-address.txt does
// (on Windows COM1-COM9 are names of devices, not files, hence the other name). A file whose
// text is neither stands for nothing: a port that would open something else than the
// operator meant is worse than none.
//
// Without an entry: on Windows COMn is the system's COMn; on Linux COM1-COM4 = /dev/ttyS0-3
// (the PC's own ports), COM5-COM12 = /dev/ttyUSB0-7, COM13-COM16 = /dev/ttyACM0-3
// (com_device_posix.cpp, com_device_win.cpp).

#include "port_access.h"

#include <QString>

#include <optional>

namespace ports {

// What COMn stands for.
struct ComTarget
{
    QString device;         // the device path or network address to open; empty: none
    bool isAddress = false; // device is a network address, from a COMn file
    // A COMn file that holds no address: its text (trimmed, shortened) and what is wrong
    // with it, for people. device is then empty.
    QString fileText;
    QString problem;
    // The file of the settings folder the address was read from (or was to be), else empty.
    QString file;
    // The COM port of this computer that a COMn file names ("COM20" is 20), else 0.
    int namedPort = 0;
};

// The slots of the window's port list: COM1 to COM16.
inline constexpr int kWindowPorts = 16;

// The name of the file that gives COMn a network address on every system: "COM5-address.txt".
QString addressFileName(int commPort);

// The highest COM number a port name may have: Linux's mapping knows sixteen, Windows numbers
// its ports up to 255.
int lastComNumber();

// The COM number a text names ("COM20", "com20", on Windows also "\\.\COM20"), within
// COM1 to lastComNumber(); nothing for any other text.
std::optional<int> comNumberOf(const QString &text);

// Which system's words people read about ports: where a missing adapter is looked for
// (Device Manager or dmesg), whether devices have stable by-id names.
enum class PortSystem { Linux, Windows };
PortSystem portSystem();

class ComMapping
{
public:
    explicit ComMapping(QString toolDir);

    ComTarget target(int commPort) const;
    // The device path (or network address) to open for COMn, or an empty string when n
    // stands for none.
    QString devicePath(int commPort) const { return target(commPort).device; }

    // Whether COMn is free for a COMn-address.txt to be written: no entry of the settings
    // folder stands for it, and the system's own COMn is not there.
    bool isFreeSlot(int commPort, ListedPorts &listed) const;

    // Whether that device exists right now (checkPortAccess says more: whether it can be
    // opened); listed is consulted only where the device node alone does not tell. A network
    // address is not: that would take a connection, and it is no port of this machine.
    bool isPresent(int commPort, ListedPorts &listed) const;

    QString toolDir() const { return m_toolDir; }

private:
    QString m_toolDir;
};

} // namespace ports
