// read: the measurements of each station, round after round, as reading rows; a summary
// per station on stderr at the end when there was more than one round to read.

#include "command_support.h"
#include "console.h"
#include "exchange_stats.h"
#include "stop_request.h"

#include "module/measurement.h"
#include "record/reading.h"

#include <QElapsedTimer>

#include <map>

namespace {

// Registers 0-3, the four quantities, in one request.
Request measurementRequest(int station)
{
    return Request::read(station, module::registerOf(module::kQuantities.front()).address,
                         quint16(module::kQuantityCount));
}

} // namespace

int runRead(CommandContext &context)
{
    const Invocation &inv = context.invocation;
    const auto line = openCommandLine(context);
    if (!line)
        return ExitPort;

    const auto writer = rowWriter(context, true);
    writer->begin(record::readingColumns());
    std::map<int, ExchangeStats> stats;
    int status = ExitOk;

    // Rounds start every interval from the first on; a round that overruns its interval is
    // followed at once by the next, and the rounds after keep time from there.
    QElapsedTimer clock;
    clock.start();
    qint64 nextRoundMs = 0;
    for (int round = 0; inv.count == 0 || round < inv.count; ++round) {
        if (round > 0) {
            nextRoundMs = qMax(nextRoundMs + inv.intervalMs, clock.elapsed());
            context.stop.wait(int(nextRoundMs - clock.elapsed()));
        }
        if (context.stop.requested() || status == ExitPort)
            break;
        for (const int station : inv.stations) {
            record::Reading reading;
            reading.time = QDateTime::currentDateTime();
            reading.port = context.port.name;
            reading.station = station;
            const Request request = measurementRequest(station);
            const Outcome outcome = line->exchange(request);
            if (outcome.ok())
                reading.measurement
                    = module::measurementFrom(request.registerAddress, outcome.values);
            else
                reading.error = outcome.error;
            writer->write(record::readingRow(reading));
            stats[station].add(outcome);
            if (!outcome.ok())
                status = worseStatus(
                    status, reportFailure(context, context.port, context.baud, station, outcome));
            if (context.stop.requested() || outcome.portFailed())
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
    return status;
}
