// Any arguments (the input split at newlines) through co2ctl's command line: it either gives a
// command with every value in its range, or a status with something to print, and never
// reads past what it was given.

#include "command_line.h"

using namespace cli;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QStringList arguments{QStringLiteral("co2ctl")};
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QString &argument : text.split(QLatin1Char('\n')))
        arguments << argument;
    const CommandLine line = parseCommandLine(arguments, size % 2 == 0, QStringLiteral("1.0.0"));
    if (const auto *exit = std::get_if<CommandLineExit>(&line)) {
        // A usage error says what is wrong; help and version print something.
        if (exit->out.isEmpty() && exit->err.isEmpty())
            __builtin_trap();
        if (exit->status != 0 && exit->status != 2)
            __builtin_trap();
        return 0;
    }
    const auto &invocation = std::get<Invocation>(line);
    for (const int station : invocation.stations)
        if (station < 0 || station > 247)
            __builtin_trap();
    if (invocation.timeoutMs < 0 || invocation.retries < 0 || invocation.intervalMs < 0
        || invocation.count < 0)
        __builtin_trap();
    return 0;
}
