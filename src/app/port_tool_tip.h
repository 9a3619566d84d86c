#pragma once

// The tool tip of a port list entry: which device COMn stands for on this machine (a COMn
// link in the tool's directory shows where it leads), and whether that device is there now.

#include <QString>

class ComMapping;
class ListedPorts;

QString portToolTip(const ComMapping &mapping, int commPort, ListedPorts &listed);
