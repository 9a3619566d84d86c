// param get: the calibration parameters, a row each. param set: one parameter of one
// station read, written, the echo checked, the register read back and shown as param get
// shows it, with the value it had before (old_value).

#include "command_support.h"
#include "console.h"
#include "output/parameter_text.h"
#include "parameter_value.h"
#include "stop_request.h"

#include "module/measurement.h"
#include "record/table_rows.h"

namespace {

QStringList parameterColumns()
{
    return {QStringLiteral("time"),      QStringLiteral("port"),  QStringLiteral("station"),
            QStringLiteral("parameter"), QStringLiteral("value"), QStringLiteral("register")};
}

record::Row parameterRow(const CommandContext &context, const QDateTime &time, int station,
                         module::Parameter parameter, quint16 raw)
{
    const module::RegisterInfo &reg = module::registerOf(parameter);
    using record::Cell;
    return {Cell::textOf(record::isoTime(time)),
            Cell::textOf(context.port.name),
            Cell::number(station),
            Cell::textOf(QString::fromLatin1(reg.name)),
            Cell::number(parameterValueText(parameter, raw)),
            Cell::number(raw)};
}

QString nameOf(module::Parameter parameter)
{
    return QString::fromLatin1(module::registerOf(parameter).name);
}

Request parameterRead(int station, module::Parameter parameter)
{
    return Request::read(station, module::registerOf(parameter).address, 1);
}

int get(CommandContext &context)
{
    const Invocation &inv = context.invocation;
    const auto line = openCommandLine(context);
    if (!line)
        return ExitPort;
    const auto writer = rowWriter(context, false);
    writer->begin(parameterColumns());
    int status = ExitOk;
    ReplyTally tally;
    for (const int station : inv.stations) {
        for (const module::Parameter p : inv.parameters) {
            const QDateTime time = QDateTime::currentDateTime();
            const Outcome outcome = line->exchange(parameterRead(station, p));
            tally.add(outcome);
            if (outcome.ok())
                writer->write(parameterRow(context, time, station, p, outcome.values.first()));
            else
                status = worseStatus(status, reportFailure(context, context.port, context.baud,
                                                           station, outcome, nameOf(p)));
            if (status == ExitPort || context.stop.requested())
                break;
        }
        if (status == ExitPort || context.stop.requested())
            break;
    }
    writer->end();
    sayNextStep(context, tally, AskedFor::Registers);
    return status;
}

// The register value to write, or why not (said on stderr).
std::optional<quint16> checkedValue(CommandContext &context, module::Parameter parameter)
{
    const Invocation &inv = context.invocation;
    const auto value = checkedParameterValue(parameter, inv.value, int(inv.stations.size()));
    if (const auto *refusal = std::get_if<ParameterValueRefusal>(&value)) {
        context.console.error(refusalText(*refusal, nameOf(parameter), inv.value));
        return std::nullopt;
    }
    return std::get<quint16>(value);
}

int set(CommandContext &context)
{
    const Invocation &inv = context.invocation;
    const module::Parameter parameter = inv.parameters.first();
    const QString name = nameOf(parameter);
    const auto value = checkedValue(context, parameter);
    if (!value)
        return ExitUsage;
    const auto line = openCommandLine(context);
    if (!line)
        return ExitPort;

    const int station = inv.stations.first();
    const module::RegisterInfo &reg = module::registerOf(parameter);
    // The value before, for the record; a module that does not answer it gets no write.
    const Outcome before = line->exchange(parameterRead(station, parameter));
    if (!before.ok()) {
        const int status = reportFailure(context, context.port, context.baud, station, before,
                                         QStringLiteral("reading %1 before writing it").arg(name));
        ReplyTally tally;
        tally.add(before);
        sayNextStep(context, tally, AskedFor::Registers);
        return status;
    }
    const Outcome written = line->exchange(Request::write(station, *reg.writeAddress, *value));
    if (!written.ok())
        return reportFailure(context, context.port, context.baud, station, written,
                             QStringLiteral("writing %1").arg(name));

    const QDateTime time = QDateTime::currentDateTime();
    const Outcome readBack = line->exchange(parameterRead(station, parameter));
    if (!readBack.ok())
        return reportFailure(context, context.port, context.baud, station, readBack,
                             QStringLiteral("reading %1 back").arg(name));
    const quint16 raw = readBack.values.first();
    const auto writer = rowWriter(context, false);
    writer->begin(parameterColumns() << QStringLiteral("old_value"));
    writer->write(parameterRow(context, time, station, parameter, raw)
                  << record::Cell::number(parameterValueText(parameter, before.values.first())));
    writer->end();
    if (raw != *value) {
        context.console.error(
            QStringLiteral("%1: %2 reads back as register %3 after %4 was written")
                .arg(placeText(context.port, context.baud, station), name)
                .arg(raw)
                .arg(*value));
        return ExitDevice;
    }
    return ExitOk;
}

} // namespace

int runParam(CommandContext &context)
{
    return context.invocation.paramSet ? set(context) : get(context);
}
