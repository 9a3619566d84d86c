#pragma once

// co2ctl's commands. Each runs to its end over the exchange layer and returns the exit
// status: 0 all went well, 1 a device error, 2 a value refused (nothing sent), 3 the port.

#include "command_line.h"
#include "exchange/serial_target.h"

#include "ports/com_mapping.h"

namespace cli {
class StopRequest;
}
namespace output {
class Console;
class FrameTap;
} // namespace output

namespace commands {

enum ExitStatus { ExitOk = 0, ExitDevice = 1, ExitUsage = 2, ExitPort = 3 };

// The worse of two statuses: the port over the device over all well.
inline int worseStatus(int a, int b)
{
    const auto rank = [](int s) { return s == ExitPort ? 3 : s == ExitUsage ? 2 : s; };
    return rank(a) >= rank(b) ? a : b;
}

struct CommandContext
{
    const cli::Invocation &invocation;
    output::Console &console;
    cli::StopRequest &stop;
    output::FrameTap *trace = nullptr; // --trace
    ports::ComMapping mapping;
    exchange::PortTarget port; // -p, else comm.set's port, else COM1
    int baud = 9600;           // -b, else comm.set's rate, else 9600
    int savedPort = 0;         // the COM number comm.set holds; 0 when none
};

int runRead(CommandContext &context);
int runParam(CommandContext &context);
int runAddress(CommandContext &context);
int runScan(CommandContext &context);
int runSurvey(CommandContext &context);
int runPorts(CommandContext &context);
int runDoctor(CommandContext &context);
int runAssess(CommandContext &context);

int runCommand(CommandContext &context);

} // namespace commands
