// address: the module's vendor address request, answered by the module on the line
// whatever its station; its row is time,port,station.

#include "command_support.h"

#include "record/table_rows.h"

using namespace exchange;
using namespace output;

namespace commands {

int runAddress(CommandContext &context)
{
    const auto line = openCommandLine(context);
    if (!line)
        return ExitPort;
    const QDateTime time = QDateTime::currentDateTime();
    const Outcome outcome = line->exchange(Request::addressRequest());
    if (!outcome.ok()) {
        const int status = reportFailure(context, context.port, context.baud, 0, outcome,
                                         QStringLiteral("address request"));
        ReplyTally tally;
        tally.add(outcome);
        sayNextStep(context, tally, AskedFor::Address);
        return status;
    }
    const auto writer = rowWriter(context, false);
    writer->begin({QStringLiteral("time"), QStringLiteral("port"), QStringLiteral("station")});
    using record::Cell;
    writer->write({Cell::textOf(record::isoTime(time)), Cell::textOf(context.port.name),
                   Cell::number(outcome.values.first())});
    writer->end();
    return ExitOk;
}

} // namespace commands
