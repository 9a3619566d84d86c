#pragma once

// The monitor's configuration as its files give it: the INI file (monitor_config.h), the
// password file, and each bus's labels file with the rooms of its stations. Read at start,
// for --check, and again on each reload; every mistake is said with its file, line and key,
// so that a reload with a mistake can be refused whole and the monitor go on with the old.

#include "monitor_config.h"

#include <QByteArray>
#include <QStringList>

namespace ports {
class ComMapping;
}

namespace monitor {

struct ConfigFiles
{
    Config config;
    QByteArray password; // the first line of the password file; empty: none
    QStringList errors;  // "monitor.ini:12: timeout: wants 10-60000 ms, not \"5\""
    // What may be right later, or is the user's to decide: a port whose device is not there
    // now (an adapter plugged in later), a password file others may read.
    QStringList warnings;
};

ConfigFiles readConfigFiles(const QString &file, const ports::ComMapping &mapping);

// For --check: a client id given by hand that another configuration in the same folder
// gives the same broker too (two monitors with one id knock each other off the broker).
QStringList clientIdClashes(const QString &file, const Config &config);

// Where a bus's port leads: COMn through the settings folder, a path or address as it is.
exchange::PortTarget targetOf(const QString &port, const ports::ComMapping &mapping);

} // namespace monitor
