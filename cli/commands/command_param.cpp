// param get: the calibration parameters, a row each. param set: one parameter of each
// station read, written, the echo checked, the register read back and shown as param get
// shows it, with the value it had before (old_value), what went wrong (error) and what was
// done (action: a value the module holds already is not written unless --force). param
// apply: the same for each line of a file.

#include "command_support.h"
#include "commissioning/apply_file.h"
#include "output/console.h"
#include "output/parameter_text.h"
#include "parameter_value.h"
#include "stop_request.h"

#include "module/measurement.h"
#include "record/table_rows.h"

#include <QFile>

using namespace cli;
using namespace exchange;
using namespace output;

namespace commands {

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
    const auto value = checkedParameterValue(parameter, inv.value);
    if (const auto *refusal = std::get_if<ParameterValueRefusal>(&value)) {
        context.console.error(refusalText(*refusal, nameOf(parameter), inv.value));
        return std::nullopt;
    }
    return std::get<quint16>(value);
}

// One write, station after station or line after line of a file.
struct Write
{
    int station = 0;
    module::Parameter parameter = module::Parameter::Alarm;
    quint16 value = 0;
};

// The row's last column says what was done: "written" (the write went out), "unchanged"
// (the module held the value already, nothing was written), or nothing (the value before
// could not be read, so nothing was sent).
QStringList writeColumns()
{
    return parameterColumns() << QStringLiteral("old_value") << QStringLiteral("error")
                              << QStringLiteral("action");
}

// A write with its checks: the value before read (a module that does not answer it gets no
// write, one that holds the value already none either, unless forced: a register's cells
// wear with each write), the write and its echo, the register read back. One row whatever
// happens, its error column saying what went wrong (stderr says it at length); the exit
// status it gives.
int writeOne(CommandContext &context, ModbusLine &line, RowWriter &writer, const Write &w,
             ReplyTally &tally)
{
    using record::Cell;
    const QString name = nameOf(w.parameter);
    const module::RegisterInfo &reg = module::registerOf(w.parameter);
    record::Row row{Cell::textOf(record::isoTime(QDateTime::currentDateTime())),
                    Cell::textOf(context.port.name), Cell::number(w.station), Cell::textOf(name)};
    const Cell written = Cell::textOf(QStringLiteral("written"));
    const auto failed = [&](const Outcome &o, const QString &doing, const record::Row &values,
                            const Cell &action) {
        writer.write(row + values << Cell::textOf(o.error->text()) << action);
        return reportFailure(context, context.port, context.baud, w.station, o, doing);
    };
    const record::Row nothing{Cell{}, Cell{}, Cell{}};

    const Outcome before = line.exchange(parameterRead(w.station, w.parameter));
    tally.add(before);
    if (!before.ok())
        return failed(before, QStringLiteral("reading %1 before writing it").arg(name), nothing,
                      Cell{});
    const quint16 held = before.values.first();
    const Cell old = Cell::number(parameterValueText(w.parameter, held));
    if (held == w.value && !context.invocation.force) {
        writer.write(row << old << Cell::number(held) << old << Cell{}
                         << Cell::textOf(QStringLiteral("unchanged")));
        return ExitOk;
    }
    const Outcome echo = line.exchange(Request::write(w.station, *reg.writeAddress, w.value));
    tally.add(echo);
    if (!echo.ok())
        return failed(echo, QStringLiteral("writing %1").arg(name), {Cell{}, Cell{}, old}, written);
    const Outcome readBack = line.exchange(parameterRead(w.station, w.parameter));
    tally.add(readBack);
    if (!readBack.ok())
        return failed(readBack, QStringLiteral("reading %1 back").arg(name), {Cell{}, Cell{}, old},
                      written);

    const quint16 raw = readBack.values.first();
    row[0] = Cell::textOf(record::isoTime(QDateTime::currentDateTime()));
    row << Cell::number(parameterValueText(w.parameter, raw)) << Cell::number(raw) << old;
    if (raw == w.value) {
        writer.write(row << Cell{} << written);
        return ExitOk;
    }
    writer.write(row << Cell::textOf(QStringLiteral("read-back differs")) << written);
    context.console.error(QStringLiteral("%1: %2 reads back as register %3 after %4 was written")
                              .arg(placeText(context.port, context.baud, w.station), name)
                              .arg(raw)
                              .arg(w.value));
    return ExitDevice;
}

// Each write in turn; one that fails does not stop the others, a port that fails does.
int writeAll(CommandContext &context, const QList<Write> &writes)
{
    using record::Cell;
    const auto writer = rowWriter(context, false);
    if (context.invocation.dryRun) {
        // What would go out, as param get would show it afterwards; the port stays closed.
        writer->begin({QStringLiteral("port"), QStringLiteral("station"),
                       QStringLiteral("parameter"), QStringLiteral("value"),
                       QStringLiteral("register")});
        for (const Write &w : writes) {
            writer->write({Cell::textOf(context.port.name), Cell::number(w.station),
                           Cell::textOf(nameOf(w.parameter)),
                           Cell::number(parameterValueText(w.parameter, w.value)),
                           Cell::number(w.value)});
        }
        writer->end();
        return ExitOk;
    }
    const auto line = openCommandLine(context);
    if (!line)
        return ExitPort;
    writer->begin(writeColumns());
    int status = ExitOk;
    ReplyTally tally;
    for (const Write &w : writes) {
        status = worseStatus(status, writeOne(context, *line, *writer, w, tally));
        if (status == ExitPort || context.stop.requested())
            break;
    }
    writer->end();
    sayNextStep(context, tally, AskedFor::Registers);
    return status;
}

int set(CommandContext &context)
{
    const Invocation &inv = context.invocation;
    const module::Parameter parameter = inv.parameters.first();
    const auto value = checkedValue(context, parameter);
    if (!value)
        return ExitUsage;
    QList<Write> writes;
    for (const int station : inv.stations)
        writes << Write{station, parameter, *value};
    return writeAll(context, writes);
}

// Every line of the file is checked before the port is opened: a file with one bad line
// writes nothing.
int apply(CommandContext &context)
{
    const QString path = context.invocation.applyFile;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        context.console.error(QStringLiteral("%1: %2").arg(path, file.errorString()));
        return ExitUsage;
    }
    const auto planned = commissioning::parseApplyFile(file.readAll());
    if (const auto *errors = std::get_if<commissioning::FileErrors>(&planned)) {
        for (const commissioning::FileError &error : *errors)
            context.console.error(commissioning::errorText(path, error));
        return ExitUsage;
    }
    QList<Write> writes;
    for (const commissioning::PlannedWrite &p :
         std::get<QList<commissioning::PlannedWrite>>(planned))
        writes << Write{p.station, p.parameter, p.registerValue};
    return writeAll(context, writes);
}

} // namespace

int runParam(CommandContext &context)
{
    if (context.invocation.paramApply)
        return apply(context);
    return context.invocation.paramSet ? set(context) : get(context);
}

} // namespace commands
