#include "commands.h"

int runCommand(CommandContext &context)
{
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
    case Command::Doctor:
        break;
    }
    return runDoctor(context);
}
