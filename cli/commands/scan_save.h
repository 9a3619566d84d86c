#pragma once

// What scan --save puts into comm.set: the port and rate of the modules found, so that the
// window and co2ctl open there next time. comm.set holds one COM number and one rate, so it
// is written only when every module found shares them; otherwise nothing is, and the reason
// says what to narrow. A port beyond the window's list (Windows' COM17 and up) is saved as
// the slot of the list that a COMn-address.txt makes stand for it: the slot whose file names
// it already, else the first free one. A pure function; the command writes the files.

#include "module_search.h"

#include "ports/comm_settings.h"

#include <QList>
#include <QString>

#include <variant>

namespace commands {

// A slot of the window's port list as it stands: free for a COMn-address.txt (nothing of the
// settings folder stands for it and the system's own port of that number is not there), or
// the port its COMn-address.txt names already (0: none).
struct WindowSlot
{
    bool free = false;
    int namedPort = 0;
};

struct ScanSave
{
    ports::CommSettings settings;
    // The port that COM<settings.commNum>-address.txt is to name (20 for COM20); 0: no file to
    // write.
    int mappedPort = 0;
};

// The settings to save, or why nothing is saved. settingsDir is where a COMn link would go,
// for the advice when a module was found on a device path. A module found at rate 0 (a port
// whose far end sets the rate, a gateway) is saved with otherRate, the rate in use so far.
// slotStates: COM1 first, as many as the window lists.
std::variant<ScanSave, QString> commSetOfScan(const QList<FoundModule> &found, bool stopped,
                                              const QString &settingsDir, int otherRate = 9600,
                                              const QList<WindowSlot> &slotStates = {});

} // namespace commands
