#pragma once

// The tool tip of a port list entry: which device COMn stands for on this machine (a COMn
// link in the tool's settings folder shows where it leads), and whether that device can be
// opened now: present and free, missing, not permitted to this user, or held by a program
// (this tool itself, when it has the port open). A COMn file in the settings folder names
// its network address, or says why it stands for nothing.

#include "ports/com_mapping.h"

#include <QString>

namespace ports {
class ComMapping;
class ListedPorts;
struct ComTarget;
struct PortAccessReport;
} // namespace ports

namespace app {

QString portToolTip(const ports::ComMapping &mapping, int commPort, ports::ListedPorts &listed);

// The text for a device and what the check found; ownPid is this program's process, so that
// a port the window holds itself is not said to be another program's. via: where a COMn link
// leads, or with viaFile the COMn-address.txt that names the port. A missing device's tip
// says where its system shows the adapters it has seen.
QString portToolTipText(const QString &port, const QString &device, const QString &via,
                        const ports::PortAccessReport &report, qint64 ownPid,
                        ports::PortSystem system = ports::PortSystem::Linux, bool viaFile = false);

// The text for a COMn file of the settings folder: its address, or why it holds none.
QString comFileToolTipText(const QString &port, const ports::ComTarget &target);

// A tip with, on a line of its own, why the port did not open when the window last tried
// (a device refused, a connection refused or timed out): the one place a person looks
// after the message box, which says only that the port is closed. tip alone when none.
QString withOpenFailure(const QString &tip, const QString &failure);

} // namespace app
