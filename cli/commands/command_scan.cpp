// scan: a row for each module found: port,device,baud,station,found_by. With --save, the
// port and rate found go into comm.set.

#include "command_support.h"
#include "module_search.h"
#include "output/console.h"
#include "output/device_text.h"
#include "scan_save.h"

#include "line/line_address.h"
#include "ports/comm_settings.h"
#include "ports/port_access.h"
#include "record/table_rows.h"

#include <QDir>
#include <QSaveFile>

using namespace cli;
using namespace output;

namespace commands {

namespace {

// The window's slots as they stand, for a port beyond them to be saved through one.
QList<WindowSlot> windowSlots(const ports::ComMapping &mapping)
{
    ports::ListedPorts listed;
    QList<WindowSlot> slotStates;
    for (int n = 1; n <= ports::kWindowPorts; ++n)
        slotStates << WindowSlot{mapping.isFreeSlot(n, listed), mapping.target(n).namedPort};
    return slotStates;
}

// COMn-address.txt naming port, replaced whole; the reason when it could not be written.
std::optional<QString> writePortFile(const QString &path, int port)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    file.write(QStringLiteral("COM%1\r\n").arg(port).toLatin1());
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

// comm.set in co2ctl's settings folder (the window's), replaced whole, and for a port beyond
// the window's list the COMn-address.txt of the slot that stands for it; false when nothing
// was written, the reason said.
bool save(CommandContext &context, const SearchResult &result)
{
    const QString dir = context.mapping.toolDir();
    const QString path = ports::commSetPath(dir);
    const auto choice
        = commSetOfScan(result.found, result.stopped, dir, context.baud, windowSlots(context.mapping));
    if (const auto *why = std::get_if<QString>(&choice)) {
        context.console.error(
            QStringLiteral("scan --save: nothing written to %1: %2").arg(nativePath(path), *why));
        return false;
    }
    const ScanSave &chosen = std::get<ScanSave>(choice);
    const ports::CommSettings &s = chosen.settings;
    if (chosen.mappedPort > 0) {
        const QString file = QDir(dir).filePath(ports::addressFileName(s.commNum));
        if (const auto failure = writePortFile(file, chosen.mappedPort)) {
            context.console.error(QStringLiteral("scan --save: %1 could not be written: %2")
                                      .arg(nativePath(file), *failure));
            return false;
        }
        context.console.note(QStringLiteral("scan: the window's list ends at COM%1: its COM%2 "
                                            "now stands for COM%3 (%4)")
                                 .arg(ports::kWindowPorts)
                                 .arg(s.commNum)
                                 .arg(chosen.mappedPort)
                                 .arg(nativePath(file)));
    }
    if (const auto failure = ports::writeCommSet(path, s)) {
        context.console.error(QStringLiteral("scan --save: %1 could not be written: %2")
                                  .arg(nativePath(path), *failure));
        return false;
    }
    context.console.note(QStringLiteral("scan: saved COM%1 at %2 in %3; the window and co2ctl "
                                        "open there next time")
                             .arg(s.commNum)
                             .arg(s.commRate)
                             .arg(nativePath(path)));
    return true;
}

int searchStatus(CommandContext &context, const SearchResult &result)
{
    // A port that failed during the scan was not searched to its end: what was found is not
    // all there is (the failure was said when it came).
    if (!result.found.isEmpty())
        return result.failed.isEmpty() ? ExitOk : ExitPort;
    if (result.ports == 0) {
        context.console.error(QStringLiteral("scan: no port to scan: the system lists none, and "
                                             "no COM1-COM16 leads to one (--ports names others)"));
        return ExitPort;
    }
    if (result.portsOpened == 0)
        return ExitPort;
    if (!result.stopped)
        context.console.error(QStringLiteral("scan: no module answered"));
    return ExitDevice;
}

} // namespace

int runScan(CommandContext &context)
{
    const Invocation &inv = context.invocation;
    const auto writer = rowWriter(context, false);
    // The header comes with the first row: a scan that finds nothing prints its message alone.
    bool begun = false;
    using record::Cell;
    const SearchResult result
        = searchModules(context, inv.timeoutMs, inv.retries, [&](const FoundModule &m) {
              if (!begun)
                  writer->begin(scanColumns());
              begun = true;
              writer->write({Cell::textOf(m.port.name), Cell::textOf(deviceNodeOf(m.port.device)),
                             (m.baud > 0 ? Cell::number(m.baud) : Cell{}), Cell::number(m.station),
                             Cell::textOf(m.foundBy)});
          });
    if (begun)
        writer->end();
    // One hint for the serial ports that did not open, after the search: a scan of COM1-COM16
    // names many that are not there.
    for (const exchange::PortTarget &port : result.unopened) {
        if (!line::isNetworkAddress(port.device)) {
            sayOpenFailureHint(context, port);
            break;
        }
    }
    const int status = searchStatus(context, result);
    if (inv.save && !save(context, result))
        return worseStatus(status, ExitDevice);
    return status;
}

} // namespace commands
