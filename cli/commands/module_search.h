#pragma once

// Finding modules, for scan and survey: on each port, at each rate, the address request
// (any one module answers it, whatever its station) and, for the stations asked for, a read
// of register 0 (each module answers its own, where the answers to the address request
// collide). Each rate gets a line of its own; with stations, a port's rates after the first
// that modules answered at are left out (a bus has one rate), unless --all-bauds. The ports are searched side by side, each on
// its own bus, so that sixteen ports take as long as one; with --trace one after another,
// so that every traced frame belongs to the exchange before it. Modules are reported in
// the order of the ports, each port's as soon as the ports before it are done.

#include "commands.h"

#include <QList>
#include <QString>

#include <functional>

namespace commands {

struct FoundModule
{
    exchange::PortTarget port;
    int baud = 0;
    int station = 0;
    QString foundBy; // "address" or "read"
};

struct SearchResult
{
    QList<FoundModule> found;
    int ports = 0;                        // ports tried
    int portsOpened = 0;                  // of them, those that opened
    QList<exchange::PortTarget> unopened; // those that did not, in the order of the ports
    QList<exchange::PortTarget> failed;   // those that opened and failed during the search
    bool stopped = false;
};

// Whether the ports of the search were named (--ports, -p) rather than every port present:
// a survey of named ports that leaves one out is no whole record. Of every port present
// some never open (a /dev/ttyS node without a serial port behind it).
bool portsNamed(const cli::Invocation &invocation);

// The ports of a scan: --ports, else -p, else every port of COM1-COM16 whose device is
// present. A device named twice (COM4 linked to the device of COM5) is tried once.
QList<exchange::PortTarget> searchPorts(CommandContext &context);
QList<int> searchBauds(const cli::Invocation &invocation);

// onFound is called for each module as it is found.
SearchResult searchModules(CommandContext &context, int timeoutMs, int retries,
                           const std::function<void(const FoundModule &)> &onFound);

QStringList scanColumns();

// The progress line on a terminal, rewritten as the search goes: "scan: COM5 at 9600, station
// 37 of 247, 2 found"; without a station (the address request) the station part is left out,
// without a rate (0: the far end's) the rate.
QString searchProgressText(const QString &port, int baud, int station, int stations, int found);

} // namespace commands
