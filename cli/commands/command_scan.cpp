// scan: a row for each module found: port,device,baud,station,found_by. With --save, the
// port and rate found go into comm.set.

#include "command_support.h"
#include "module_search.h"
#include "output/console.h"
#include "output/device_text.h"
#include "scan_save.h"

#include "ports/comm_settings.h"
#include "record/table_rows.h"

using namespace cli;
using namespace output;

namespace commands {

namespace {

// comm.set in co2ctl's settings folder (the window's), replaced whole; false when nothing
// was written, the reason said.
bool save(CommandContext &context, const SearchResult &result)
{
    const QString dir = context.mapping.toolDir();
    const QString path = ports::commSetPath(dir);
    const auto settings = commSetOfScan(result.found, result.stopped, dir, context.baud);
    if (const auto *why = std::get_if<QString>(&settings)) {
        context.console.error(
            QStringLiteral("scan --save: nothing written to %1: %2").arg(path, *why));
        return false;
    }
    const ports::CommSettings &s = std::get<ports::CommSettings>(settings);
    if (const auto failure = ports::writeCommSet(path, s)) {
        context.console.error(
            QStringLiteral("scan --save: %1 could not be written: %2").arg(path, *failure));
        return false;
    }
    context.console.note(QStringLiteral("scan: saved COM%1 at %2 in %3; the window and co2ctl "
                                        "open there next time")
                             .arg(s.commNum)
                             .arg(s.commRate)
                             .arg(path));
    return true;
}

int searchStatus(CommandContext &context, const SearchResult &result)
{
    // A port that failed during the scan was not searched to its end: what was found is not
    // all there is (the failure was said when it came).
    if (!result.found.isEmpty())
        return result.failed.isEmpty() ? ExitOk : ExitPort;
    if (result.ports == 0) {
        context.console.error(QStringLiteral("scan: no port to scan: none of COM1-COM16 is "
                                             "present (--ports names others)"));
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
    const int status = searchStatus(context, result);
    if (inv.save && !save(context, result))
        return worseStatus(status, ExitDevice);
    return status;
}

} // namespace commands
