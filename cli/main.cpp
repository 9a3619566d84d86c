// co2ctl: the CO2 sensor module from the command line. `co2ctl --help` says what it does;
// docs/co2ctl.md says the same with more examples.
//
//   main: the command line (command_line.h) -> the port and rate (-p/-b, else comm.set)
//     -> a command (commands.h) over ModbusLine (modbus_line.h) -> rows (row_writer.h) on
//     stdout, errors and summaries (console.h) on stderr -> the exit status.

#include "co2_version.h"
#include "commands/commands.h"
#include "exchange/modbus_line.h"
#include "monitor_entry.h"
#include "output/console.h"
#include "output/frame_trace.h"
#include "stop_request.h"

#include "ports/comm_settings.h"
#include "ports/settings_dir.h"

#include <QCoreApplication>
#include <QDateTime>

#include <cstdio>
#include <memory>

using namespace cli;
using namespace commands;
using namespace exchange;
using namespace output;

namespace {

// -p, else the port the window saved in comm.set, else COM1; -b likewise with 9600.
PortName defaultPort(const Invocation &inv, const ports::CommSettings &saved)
{
    if (inv.port)
        return *inv.port;
    if (saved.commNum >= 1 && saved.commNum <= 16)
        return PortName::com(saved.commNum);
    return PortName::com(1);
}

int defaultBaud(const Invocation &inv, const ports::CommSettings &saved)
{
    if (inv.baud)
        return *inv.baud;
    return isSupportedBaud(saved.commRate) ? saved.commRate : 9600;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("co2ctl"));
    writeBytesAsTheyAre(stdout);
    QCoreApplication::setApplicationVersion(QStringLiteral(CO2_VERSION));

    const CommandLine commandLine = parseCommandLine(
        QCoreApplication::arguments(), isTerminal(stdout), QStringLiteral(CO2_VERSION));
    if (const auto *exit = std::get_if<CommandLineExit>(&commandLine)) {
        writeText(stdout, exit->out.toUtf8());
        if (!exit->err.isEmpty())
            writeText(stderr, exit->err.toUtf8() + '\n');
        return exit->status;
    }
    const Invocation &inv = std::get<Invocation>(commandLine);

    Console console(stdout, stderr, isTerminal(stderr), inv.quiet);
    std::unique_ptr<FrameTap> trace;
    if (inv.trace) {
        trace = std::make_unique<FrameTap>(
            [&console](TraceDirection d, const QByteArray &bytes, const QString &note) {
                console.trace(traceLine(QDateTime::currentDateTime(), d, bytes, note));
            });
    }
    StopRequest stop;

    const QString settings = ports::settingsDir(ports::settingsLayoutOfThisBuild());
    if (inv.command == Command::Monitor)
        return runMonitorCommand(inv, console, stop, ports::ComMapping(settings));
    const ports::CommSettings saved = ports::readCommSet(ports::commSetPath(settings));
    CommandContext context{inv, console, stop, trace.get(), ports::ComMapping(settings), {}, 0};
    context.port = portTarget(defaultPort(inv, saved), context.mapping);
    context.savedPort = saved.commNum;
    context.baud = defaultBaud(inv, saved);
    return runCommand(context);
}
