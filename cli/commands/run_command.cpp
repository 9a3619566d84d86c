#include "commands.h"
#include "output/console.h"
#include "output/hints.h"

using namespace cli;
using namespace exchange;
using namespace output;

namespace commands {

namespace {

// A rate asked for where the gateway or serial server sets it is no error (the same command
// line serves a mixed list of ports), but it changes nothing there: said once.
void noteFarEndRates(CommandContext &context)
{
    const Invocation &inv = context.invocation;
    if (!inv.baud && !inv.bauds)
        return;
    QList<PortTarget> ports{context.port};
    if (inv.ports) {
        ports.clear();
        for (const PortName &name : std::as_const(*inv.ports))
            ports << portTarget(name, context.mapping);
    }
    for (const PortTarget &port : std::as_const(ports)) {
        if (rateIsFarEnds(port)) {
            context.console.note(
                QStringLiteral("%1: the rate is the gateway's or serial server's, set in the "
                               "box; %2 changes nothing there")
                    .arg(port.where(),
                         inv.bauds ? QStringLiteral("--bauds") : QStringLiteral("-b")));
            return;
        }
    }
}

} // namespace

int runCommand(CommandContext &context)
{
    // assess opens no port: nothing to say of one.
    if (context.invocation.command == Command::Assess)
        return runAssess(context);
    if (context.invocation.command != Command::Ports)
        noteFarEndRates(context);
    // The commands of one port say which they fell back to: "COM1 ... no reply" alone leaves
    // a new user wondering why COM1. scan and survey without -p try every port; ports none.
    const Command command = context.invocation.command;
    if (command != Command::Scan && command != Command::Survey && command != Command::Ports) {
        if (const auto note = fallbackPortNote(context.invocation.port.has_value(),
                                               context.savedPort, context.port.name, context.baud))
            context.console.note(*note);
    }
    switch (context.invocation.command) {
    case Command::Scan:
        return runScan(context);
    case Command::Read:
        return runRead(context);
    case Command::Param:
        return runParam(context);
    case Command::Address:
        return runAddress(context);
    case Command::Survey:
        return runSurvey(context);
    case Command::Ports:
        return runPorts(context);
    case Command::Monitor:
        // main() runs the monitor, which lives above the commands (cli/monitor).
        return ExitUsage;
    case Command::Assess:
        return runAssess(context);
    case Command::Doctor:
        break;
    }
    return runDoctor(context);
}

} // namespace commands
