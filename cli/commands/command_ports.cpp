// ports: every serial port of the system and every COMn, a row each:
// port,device,by_id,description,vid_pid,serial,access,holder (on Windows without by_id).

#include "command_support.h"
#include "diagnosis/port_listing.h"
#include "output/console.h"
#include "output/device_text.h"

using namespace diagnosis;

namespace commands {

// Takes the port list once and prints it through the shared row writer, then draws its notes from
// that same list. An empty list gets one note, and each port that unreachedPorts returns gets its
// own. Notes come after the writer has ended, so they do not fall between rows. Finding no port is
// no failure: the status is ExitOk either way.
int runPorts(CommandContext &context)
{
    ports::ListedPorts listed;
    const QList<ListedPort> ports = listPorts(context.mapping, listed);
    const auto writer = rowWriter(context, false);
    const QStringList columns = portColumns();
    const bool byId = columns.contains(QStringLiteral("by_id"));
    writer->begin(columns);
    using record::Cell;
    for (const ListedPort &p : ports) {
        // A port with several COMn names stays one row: COM3 and COM7 give COM3,COM7 in the first
        // cell.
        record::Row row{Cell::textOrEmpty(p.comNames.join(QLatin1Char(','))),
                        Cell::textOf(p.device)};
        // Cells match columns by position: without this test, description and the cells after it
        // would shift by one.
        if (byId)
            row << Cell::textOrEmpty(p.adapter.byId);
        row << Cell::textOrEmpty(p.adapter.description) << Cell::textOrEmpty(p.adapter.vidPid)
            << Cell::textOrEmpty(p.adapter.serial) << Cell::textOf(accessText(p))
            << Cell::textOrEmpty(p.holder);
        writer->write(row);
    }
    writer->end();
    if (ports.isEmpty())
        context.console.note(QStringLiteral("ports: the system has no serial port, and the "
                                            "settings folder (%1) no COMn entry")
                                 .arg(output::nativePath(context.mapping.toolDir())));
    for (const QString &port : unreachedPorts(ports))
        context.console.note(QStringLiteral("ports: the window's list ends at COM%1, and no slot "
                                            "of it leads to %2: co2ctl scan --ports %2 --save "
                                            "names it in a free one")
                                 .arg(ports::kWindowPorts)
                                 .arg(port));
    return ExitOk;
}

} // namespace commands
