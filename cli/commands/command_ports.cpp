// ports: every serial port of the system and every COMn, a row each:
// port,device,by_id,description,vid_pid,serial,access,holder.

#include "command_support.h"
#include "diagnosis/port_listing.h"
#include "output/console.h"

using namespace diagnosis;

namespace commands {

int runPorts(CommandContext &context)
{
    ports::ListedPorts listed;
    const QList<ListedPort> ports = listPorts(context.mapping, listed);
    const auto writer = rowWriter(context, false);
    writer->begin(portColumns());
    using record::Cell;
    for (const ListedPort &p : ports) {
        writer->write({Cell::textOrEmpty(p.comNames.join(QLatin1Char(','))), Cell::textOf(p.device),
                       Cell::textOrEmpty(p.adapter.byId), Cell::textOrEmpty(p.adapter.description),
                       Cell::textOrEmpty(p.adapter.vidPid), Cell::textOrEmpty(p.adapter.serial),
                       Cell::textOf(accessText(p)), Cell::textOrEmpty(p.holder)});
    }
    writer->end();
    if (ports.isEmpty())
        context.console.note(QStringLiteral("ports: the system has no serial port, and the "
                                            "settings folder (%1) no COMn link")
                                 .arg(context.mapping.toolDir()));
    return ExitOk;
}

} // namespace commands
