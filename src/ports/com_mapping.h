#pragma once

// Which device a port number ("COM4" is 4) stands for on this machine.
//
// Windows: COMn is the system's COMn. Linux, in this order: an entry named COMn in the
// tool's settings folder (settings_dir.h; a symbolic link to a device), else
// COM1-COM4 = /dev/ttyS0-3 (the PC's own ports), COM5-COM12 = /dev/ttyUSB0-7,
// COM13-COM16 = /dev/ttyACM0-3.

#include "port_access.h"

#include <QString>

class ComMapping
{
public:
    explicit ComMapping(QString toolDir);

    // The device path to open for COMn, or an empty string when n stands for none.
    QString devicePath(int commPort) const;

    // Whether that device exists right now (checkPortAccess says more: whether it can be
    // opened); listed is consulted only where the device node alone does not tell.
    bool isPresent(int commPort, ListedPorts &listed) const;

    QString toolDir() const { return m_toolDir; }

private:
    QString m_toolDir;
};
