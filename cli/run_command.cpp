#include "commands.h"
#include "console.h"
#include "output/hints.h"

int runCommand(CommandContext &context)
{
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
    case Command::Doctor:
        break;
    }
    return runDoctor(context);
}
