// read: the measurements of each station, round after round, as reading rows; a summary
// per station on stderr at the end when there was more than one round to read.
//
// A read of more than one round outlives its port (returning_line.h): while the port is
// away, each round gives a disconnected row per station at its time, so that the gap shows
// in the data, and the read goes on once the device is back. Rounds keep their times
// meanwhile, and --count counts them; with --interval 0 rounds have no times, and only the
// round under way is missed. Missed rounds make the exit status 1.

#include "command_support.h"
#include "commissioning_files.h"
#include "exchange/returning_line.h"
#include "output/console.h"
#include "output/exchange_stats.h"
#include "stop_request.h"

#include "module/measurement.h"
#include "record/reading.h"

#include <QElapsedTimer>

#include <map>

using namespace cli;
using namespace exchange;
using namespace output;

namespace commands {

int runRead(CommandContext &context)
{
    const Invocation &inv = context.invocation;
    // A single reading has nothing to wait for: a failed port ends it (exit status 3).
    const bool returning = inv.reconnect && inv.count != 1;
    // Each row's room, in a column after the others.
    std::optional<commissioning::LabelFile> labels;
    if (!inv.labelsFile.isEmpty()) {
        labels = readLabelFile(context, inv.labelsFile);
        if (!labels)
            return ExitUsage;
    }
    // Without -s, the stations the label file names on this port.
    const QList<int> stations = labels && !inv.stationsGiven
                                    ? labels->stationsOn(context.port.name, context.port.device)
                                    : inv.stations;
    const auto labelled = [&](record::Row row, int station) {
        if (labels)
            row << record::Cell::textOrEmpty(
                labels->labelOf(context.port.name, context.port.device, station));
        return row;
    };
    ReturningLine line(context, returning);
    if (!line.open())
        return ExitPort;

    const auto writer = rowWriter(context, true);
    writer->begin(labels ? record::readingColumns() << QStringLiteral("label")
                         : record::readingColumns());
    std::map<int, ExchangeStats> stats;
    ReplyTally tally;
    int status = ExitOk;

    // Rounds start every interval from the first on; a round that overruns its interval is
    // followed at once by the next, and the rounds after keep time from there.
    QElapsedTimer clock;
    clock.start();
    qint64 nextRoundMs = 0;
    for (int round = 0; inv.count == 0 || round < inv.count; ++round) {
        if (status == ExitPort)
            break;
        if (round > 0) {
            nextRoundMs = qMax(nextRoundMs + inv.intervalMs, clock.elapsed());
            if (line.away() && inv.intervalMs == 0)
                line.waitUntilBack();
            else
                line.waitUntil(clock, nextRoundMs);
        }
        if (context.stop.requested())
            break;
        for (const int station : stations) {
            record::Reading reading;
            reading.time = QDateTime::currentDateTime();
            reading.port = context.port.name;
            reading.station = station;
            if (line.away()) {
                reading.error = modbus::ExchangeError{modbus::ExchangeError::Kind::Disconnected, 0};
                writer->write(labelled(record::readingRow(reading), station));
                stats[station].addMissed();
                status = worseStatus(status, ExitDevice);
                continue;
            }
            const Request request = measurementRequest(station);
            const Outcome outcome = line.exchange(request);
            if (outcome.ok())
                reading.measurement
                    = module::measurementFrom(request.registerAddress, outcome.values);
            else
                reading.error = outcome.error;
            writer->write(labelled(record::readingRow(reading), station));
            stats[station].add(outcome);
            tally.add(outcome);
            if (outcome.portFailed() && returning) {
                // Said once by the line, which now waits for the device.
                status = worseStatus(status, ExitDevice);
            } else if (!outcome.ok()) {
                status = worseStatus(
                    status, reportFailure(context, line.port(), context.baud, station, outcome));
            }
            if (context.stop.requested() || (outcome.portFailed() && !returning))
                break;
        }
    }
    writer->end();

    if (inv.count != 1) {
        for (const auto &[station, s] : stats)
            context.console.note(
                QStringLiteral("summary: %1: %2")
                    .arg(placeText(context.port, context.baud, station), s.text()));
    }
    sayNextStep(context, tally, AskedFor::Registers);
    return status;
}

} // namespace commands
