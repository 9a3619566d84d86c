// survey: scan, then each module's three parameters and one measurement, a row a module:
// the record of a commissioning.

#include "command_support.h"
#include "console.h"
#include "diagnosis/port_holders.h"
#include "module_search.h"
#include "output/device_text.h"
#include "output/parameter_text.h"
#include "port_listing.h"
#include "stop_request.h"

#include "module/measurement.h"
#include "record/reading.h"

namespace {

QStringList surveyColumns()
{
    QStringList columns{QStringLiteral("time"), QStringLiteral("port"), QStringLiteral("device"),
                        QStringLiteral("baud"), QStringLiteral("station")};
    for (const module::Parameter p : module::kParameters)
        columns << QString::fromLatin1(module::registerOf(p).name);
    // The measurements and the error as the reading rows name them, then the adapter (last,
    // so that the columns before keep their places).
    return columns + record::readingColumns().mid(3)
           + QStringList{QStringLiteral("by_id"), QStringLiteral("serial")};
}

// One module's readings; the first error, if any, in its error column.
record::Row surveyRow(CommandContext &context, ModbusLine &line, const FoundModule &m,
                      const AdapterFacts &adapter, int *status)
{
    using record::Cell;
    record::Row row{Cell::textOf(record::isoTime(QDateTime::currentDateTime())),
                    Cell::textOf(m.port.name), Cell::textOf(deviceNodeOf(m.port.device)),
                    (m.baud > 0 ? Cell::number(m.baud) : Cell{}), Cell::number(m.station)};
    std::optional<record::ReadError> firstError;
    const auto failed = [&](const Outcome &o, const QString &doing) {
        // A failed port is said once; what could not be read after it stays empty.
        if (!(o.portFailed() && firstError && firstError->kind == o.error->kind))
            *status
                = worseStatus(*status, reportFailure(context, m.port, m.baud, m.station, o, doing));
        if (!firstError)
            firstError = o.error;
    };
    for (const module::Parameter p : module::kParameters) {
        const module::RegisterInfo &reg = module::registerOf(p);
        const Outcome o = line.exchange(Request::read(m.station, reg.address, 1));
        if (o.ok()) {
            row << Cell::number(parameterValueText(p, o.values.first()));
        } else {
            row << Cell{};
            failed(o, QString::fromLatin1(reg.name));
        }
    }
    const quint16 first = module::registerOf(module::kQuantities.front()).address;
    const Outcome o
        = line.exchange(Request::read(m.station, first, quint16(module::kQuantityCount)));
    module::Measurement measurement;
    if (o.ok())
        measurement = module::measurementFrom(first, o.values);
    else
        failed(o, QStringLiteral("measurement"));
    for (const module::Quantity q : module::kQuantities)
        row << Cell::numberOrEmpty(measurement.textOf(q));
    row << (firstError ? Cell::textOf(firstError->text()) : Cell{});
    row << Cell::textOrEmpty(adapter.byId) << Cell::textOrEmpty(adapter.serial);
    return row;
}

} // namespace

int runSurvey(CommandContext &context)
{
    const Invocation &inv = context.invocation;
    // Finding is a scan, with its retries unless they are given; reading is not.
    const int searchRetries = inv.retriesGiven ? inv.retries : defaultRetries(Command::Scan);
    const SearchResult result
        = searchModules(context, inv.timeoutMs, searchRetries, [](const FoundModule &) {});
    if (result.found.isEmpty()) {
        if (result.ports == 0) {
            context.console.error(QStringLiteral("survey: no port to scan: none of COM1-COM16 "
                                                 "is present (--ports names others)"));
            return ExitPort;
        }
        if (result.portsOpened == 0)
            return ExitPort;
        if (!result.stopped)
            context.console.error(QStringLiteral("survey: no module answered"));
        return ExitDevice;
    }

    const auto writer = rowWriter(context, false);
    writer->begin(surveyColumns());
    int status = ExitOk;
    std::unique_ptr<ModbusLine> line;
    ListedPorts listed;
    const QHash<QString, QString> byIds = byIdLinks();
    for (const FoundModule &m : result.found) {
        if (context.stop.requested())
            break;
        if (!line || line->settings().device != m.port.device || line->settings().baud != m.baud) {
            line = std::make_unique<ModbusLine>(
                LineSettings{m.port.device, m.baud, inv.timeoutMs, inv.retries}, context.trace);
            if (const auto why = line->open()) {
                context.console.error(QStringLiteral("%1: cannot open: %2")
                                          .arg(m.port.where(), openRefusal(m.port.device, *why)));
                status = worseStatus(status, ExitPort);
                line.reset();
                continue;
            }
        }
        writer->write(
            surveyRow(context, *line, m, adapterOf(m.port.device, listed, byIds), &status));
    }
    writer->end();
    return status;
}
