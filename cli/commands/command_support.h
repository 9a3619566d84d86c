#pragma once

// What the commands share: opening the one line of -p and -b, their rows' writer, and the
// error lines that say where.

#include "commands.h"
#include "exchange/modbus_line.h"
#include "output/hints.h"
#include "output/row_writer.h"

#include <memory>

namespace commands {

// The line to context.port at context.baud with the invocation's time-out and retries,
// open; or nothing, the reason said on stderr (for a network port, with the hint to doctor;
// exit status 3).
std::unique_ptr<exchange::ModbusLine> openCommandLine(CommandContext &context);

// After a port that did not open: what to do next (output/hints.h), on stderr; not when quiet.
void sayOpenFailureHint(CommandContext &context, const exchange::PortTarget &port);

std::unique_ptr<output::RowWriter> rowWriter(CommandContext &context, bool streaming);

// "co2ctl: COM5 (/dev/ttyUSB0) at 9600, station 3: <what>" on stderr; what = the
// failure of outcome. Returns the exit status the failure gives.
int reportFailure(CommandContext &context, const exchange::PortTarget &port, int baud, int station,
                  const exchange::Outcome &outcome, const QString &doing = {});

// After a command's errors, when nothing answered well: the line that says what to try next
// (output/hints.h), on stderr; not when quiet.
void sayNextStep(CommandContext &context, const output::ReplyTally &tally, output::AskedFor asked);

} // namespace commands
