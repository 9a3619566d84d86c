/*
 * Opens a command's line, builds its row writer and words its failures, so that the commands share
 * one form of message and exit status. Rows leave through the console's row call, errors and hints
 * through its error and note calls. A command opens first, reports each failed exchange as it
 * comes, and asks for the next step once its tally is complete.
 */
#include "command_support.h"

#include "diagnosis/port_holders.h"
#include "output/cli_messages.h"
#include "output/console.h"

#include "line/line_address.h"
#include "ports/port_access.h"

using namespace cli;
using namespace exchange;
using namespace output;
using namespace diagnosis;

namespace commands {

std::unique_ptr<ModbusLine> openCommandLine(CommandContext &context)
{
    const Invocation &inv = context.invocation;
    // Tested before a line is built: with no device there is nothing to open, and no opening hint
    // follows.
    if (context.port.device.isEmpty()) {
        const QString why = context.port.unmapped;
        context.console.error(
            why.isEmpty()
                ? QStringLiteral("%1: no device stands for it").arg(context.port.name)
                : QStringLiteral("%1: no device stands for it: %2").arg(context.port.name, why));
        return nullptr;
    }
    auto line = std::make_unique<ModbusLine>(
        LineSettings{context.port.device, context.baud, inv.timeoutMs, inv.retries}, context.trace);
    // open() gives a reason only on failure; the line is then destroyed here, and callers must
    // test for null.
    if (const auto why = line->open()) {
        context.console.error(
            QStringLiteral("%1: cannot open: %2")
                .arg(context.port.where(), openRefusal(context.port.device, *why)));
        sayOpenFailureHint(context, context.port);
        return nullptr;
    }
    return line;
}

void sayOpenFailureHint(CommandContext &context, const PortTarget &port)
{
    // "Connection refused" says nothing of what to do: doctor takes a network port apart.
    if (line::isNetworkAddress(port.device)) {
        context.console.note(openFailureHint(port.name));
        return;
    }
    // Looked up after the failed open, so that the hint can tell a missing port from one that is
    // there but refused.
    const bool missing = ports::checkPortAccess(port.device).access == ports::PortAccess::Missing;
    if (const auto hint = serialOpenHint(port.name, missing, ports::portSystem()))
        context.console.note(*hint);
}

std::unique_ptr<RowWriter> rowWriter(CommandContext &context, bool streaming)
{
    Console &console = context.console;
    // The writer keeps a reference to the console, so it must not outlive the context's console.
    return makeRowWriter(
        context.invocation.format, [&console](const QByteArray &line) { console.row(line); },
        streaming, console.rowColumns());
}

int reportFailure(CommandContext &context, const PortTarget &port, int baud, int station,
                  const Outcome &outcome, const QString &doing)
{
    const QString what = failureText(outcome, context.invocation.timeoutMs);
    // With doing set to measurement the text reads place: measurement: reason; when empty, that
    // middle part drops out.
    context.console.error(QStringLiteral("%1: %2%3")
                              .arg(placeText(port, baud, station),
                                   doing.isEmpty() ? QString() : doing + QStringLiteral(": "),
                                   what));
    return outcome.portFailed() ? ExitPort : ExitDevice;
}

void sayNextStep(CommandContext &context, const ReplyTally &tally, AskedFor asked)
{
    // A device that does not parse as a line address counts as no gateway.
    const auto address = line::parseLineAddress(context.port.device);
    const bool gateway = address && address->kind == line::LineAddress::Kind::ModbusTcp;
    if (const auto hint = nextStepHint(tally, asked, context.port.name, gateway))
        context.console.note(*hint);
}

} // namespace commands
