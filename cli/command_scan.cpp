// scan: a row for each module found: port,device,baud,station,found_by.

#include "command_support.h"
#include "console.h"
#include "module_search.h"

#include "record/table_rows.h"

int runScan(CommandContext &context)
{
    const Invocation &inv = context.invocation;
    const auto writer = rowWriter(context, false);
    writer->begin(scanColumns());
    using record::Cell;
    const SearchResult result
        = searchModules(context, inv.timeoutMs, inv.retries, [&](const FoundModule &m) {
              writer->write({Cell::textOf(m.port.name), Cell::textOf(m.port.device),
                             (m.baud > 0 ? Cell::number(m.baud) : Cell{}), Cell::number(m.station),
                             Cell::textOf(m.foundBy)});
          });
    writer->end();
    if (!result.found.isEmpty())
        return ExitOk;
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
