// survey: scan, then each module's three parameters and its measurements, a row a module:
// the record of a commissioning. With a label file each row gets its room, and a station
// the file names that did not answer gets a row of its own; with expectations each row
// gets a result; with --report the rows also become the page the owner signs.

#include "command_support.h"
#include "commissioning_files.h"
#include "diagnosis/port_holders.h"
#include "diagnosis/port_listing.h"
#include "module_search.h"
#include "output/console.h"
#include "output/device_text.h"
#include "output/parameter_text.h"
#include "report/report_page.h"
#include "stop_request.h"

#include "line/line_address.h"
#include "module/measurement.h"
#include "record/reading.h"

#include <QCoreApplication>
#include <QSaveFile>

#include <cmath>
#include <optional>

using namespace cli;
using namespace exchange;
using namespace output;
using namespace diagnosis;

namespace commands {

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

// One module as the survey reads it: its parameters, then one measurement or several.
struct Surveyed
{
    FoundModule module;
    record::Row head; // time to the last parameter
    QList<module::Measurement> samples;
    std::optional<modbus::ExchangeError> firstError;
};

// Reads a module's registers, saying what fails on stderr (a failed port once).
class ModuleReader
{
public:
    ModuleReader(CommandContext &context, ModbusLine &line, int *status)
        : m_context(context)
        , m_line(line)
        , m_status(status)
    {}

    void readParameters(Surveyed &s)
    {
        using record::Cell;
        const FoundModule &m = s.module;
        s.head = {Cell::textOf(record::isoTime(QDateTime::currentDateTime())),
                  Cell::textOf(m.port.name), Cell::textOf(deviceNodeOf(m.port.device)),
                  (m.baud > 0 ? Cell::number(m.baud) : Cell{}), Cell::number(m.station)};
        for (const module::Parameter p : module::kParameters) {
            const module::RegisterInfo &reg = module::registerOf(p);
            const Outcome o = m_line.exchange(Request::read(m.station, reg.address, 1));
            if (o.ok()) {
                s.head << Cell::number(parameterValueText(p, o.values.first()));
            } else {
                s.head << Cell{};
                failed(s, o, QString::fromLatin1(reg.name));
            }
        }
    }

    void readMeasurement(Surveyed &s)
    {
        const Request request = measurementRequest(s.module.station);
        const Outcome o = m_line.exchange(request);
        if (o.ok())
            s.samples << module::measurementFrom(request.registerAddress, o.values);
        else
            failed(s, o, QStringLiteral("measurement"));
    }

private:
    void failed(Surveyed &s, const Outcome &o, const QString &doing)
    {
        // A failed port is said once; what could not be read after it stays empty.
        if (!(o.portFailed() && s.firstError && s.firstError->kind == o.error->kind))
            *m_status
                = worseStatus(*m_status, reportFailure(m_context, s.module.port, s.module.baud,
                                                       s.module.station, o, doing));
        if (!s.firstError)
            s.firstError = o.error;
    }

    CommandContext &m_context;
    ModbusLine &m_line;
    int *m_status;
};

// Each quantity's mean over the samples that have it, as the register would show it.
module::Measurement meanOf(const QList<module::Measurement> &samples)
{
    module::Measurement mean;
    for (const module::Quantity q : module::kQuantities) {
        double sum = 0;
        int n = 0;
        for (const module::Measurement &m : samples) {
            if (const auto raw = m.rawOf(q)) {
                sum += *raw;
                ++n;
            }
        }
        if (n > 0)
            mean.raw[std::size_t(q)] = quint16(std::lround(sum / n));
    }
    return mean;
}

record::Row rowOf(const Surveyed &s, const AdapterFacts &adapter)
{
    using record::Cell;
    record::Row row = s.head;
    const module::Measurement mean = meanOf(s.samples);
    for (const module::Quantity q : module::kQuantities)
        row << Cell::numberOrEmpty(mean.textOf(q));
    row << (s.firstError ? Cell::textOf(s.firstError->text()) : Cell{});
    row << Cell::textOrEmpty(adapter.byId) << Cell::textOrEmpty(adapter.serial);
    return row;
}

report::Samples samplesOf(const Surveyed &s)
{
    report::Samples samples;
    for (const module::Measurement &m : s.samples) {
        for (const module::Quantity q : module::kQuantities) {
            if (const auto v = m.valueOf(q))
                samples[std::size_t(q)] << *v;
        }
    }
    return samples;
}

bool labelMatches(const commissioning::StationLabel &l, const FoundModule &m)
{
    return l.station == m.station
           && (l.port.isEmpty() || l.port == m.port.name || l.port == m.port.device);
}

} // namespace

int runSurvey(CommandContext &context)
{
    const Invocation &inv = context.invocation;

    // The files first: a bad line, or a report that cannot be written, sends nothing.
    std::optional<commissioning::LabelFile> labels;
    if (!inv.labelsFile.isEmpty()) {
        labels = readLabelFile(context, inv.labelsFile);
        if (!labels)
            return ExitUsage;
    }
    std::optional<commissioning::ExpectFile> expect;
    if (!inv.expectFile.isEmpty()) {
        expect = readExpectFile(context, inv.expectFile);
        if (!expect)
            return ExitUsage;
    }
    QSaveFile reportFile(inv.reportFile);
    if (!openReportFile(context, reportFile))
        return ExitUsage;

    // Without -s, the stations a label file names are the ones to look for: on a floor's
    // bus the answers to the address request collide.
    Invocation searchInvocation = inv;
    if (labels && !inv.stationsGiven && !labels->labels().isEmpty()) {
        searchInvocation.stations = labels->stations();
        searchInvocation.stationsGiven = true;
    }
    CommandContext searchContext{searchInvocation, context.console, context.stop, context.trace,
                                 context.mapping,  context.port,    context.baud};
    // Finding is a scan, with its retries unless they are given; reading is not.
    const int searchRetries = inv.retriesGiven ? inv.retries : defaultRetries(Command::Scan);
    const SearchResult result
        = searchModules(searchContext, inv.timeoutMs, searchRetries, [](const FoundModule &) {});
    for (const PortTarget &port : result.unopened) {
        if (!line::isNetworkAddress(port.device)) {
            sayOpenFailureHint(context, port);
            break;
        }
    }
    // A port named that did not open was not surveyed, and one that failed during the search
    // was not searched to its end: the record is not whole.
    const int unopenedStatus
        = (portsNamed(inv) && !result.unopened.isEmpty()) || !result.failed.isEmpty() ? ExitPort
                                                                                      : ExitOk;
    if (result.found.isEmpty() && !labels) {
        if (result.ports == 0) {
            context.console.error(QStringLiteral("survey: no port to scan: the system lists none, and "
                                             "no COM1-COM16 leads to one (--ports names others)"));
            return ExitPort;
        }
        if (result.portsOpened == 0)
            return ExitPort;
        if (!result.stopped)
            context.console.error(QStringLiteral("survey: no module answered"));
        return worseStatus(unopenedStatus, ExitDevice);
    }

    QStringList columns = surveyColumns();
    if (labels)
        columns << QStringLiteral("label");
    if (expect)
        columns << QStringLiteral("result");
    const auto writer = rowWriter(context, false);
    writer->begin(columns);
    int status = unopenedStatus;
    QList<record::Row> rows;
    QHash<int, report::Samples> samples;
    QStringList places;
    const auto finish = [&](record::Row row) {
        if (expect) {
            row << record::Cell::textOf(expect->result(columns, row));
            if (!report::passed(columns, row))
                status = worseStatus(status, ExitDevice);
        }
        writer->write(row);
        rows << row;
    };

    ports::ListedPorts listed;
    const QHash<QString, QString> byIds = ports::byIdLinks();
    const QList<PortTarget> searched = searchPorts(context);
    // The modules of one port at one rate are read together: parameters and a first
    // measurement each, then round after round of measurements, --interval apart.
    for (qsizetype first = 0; first < result.found.size() && !context.stop.requested();) {
        const FoundModule &head = result.found[first];
        qsizetype end = first + 1;
        while (end < result.found.size() && result.found[end].port.device == head.port.device
               && result.found[end].baud == head.baud)
            ++end;
        const qsizetype groupStart = first;
        first = end;

        ModbusLine line(LineSettings{head.port.device, head.baud, inv.timeoutMs, inv.retries},
                        context.trace);
        if (const auto why = line.open()) {
            context.console.error(QStringLiteral("%1: cannot open: %2")
                                      .arg(head.port.where(), openRefusal(head.port.device, *why)));
            status = worseStatus(status, ExitPort);
            continue;
        }
        // Named as the rows name it: the port and the device node it leads to. A gateway's
        // rate is its own (0 here): the place is the address alone.
        const QString place = portAndNode(head.port.name, head.port.device);
        places << (head.baud > 0 ? QStringLiteral("%1 at %2").arg(place).arg(head.baud) : place);
        ModuleReader reader(context, line, &status);
        QList<Surveyed> group;
        for (qsizetype i = groupStart; i < end && !context.stop.requested(); ++i) {
            Surveyed s{result.found[i], {}, {}, {}};
            reader.readParameters(s);
            reader.readMeasurement(s);
            group << s;
        }
        for (int round = 1; round < inv.samples && !context.stop.requested(); ++round) {
            context.stop.wait(inv.intervalMs);
            for (qsizetype i = 0; i < group.size() && !context.stop.requested(); ++i)
                reader.readMeasurement(group[i]);
        }
        for (const Surveyed &s : std::as_const(group)) {
            record::Row row = rowOf(s, adapterOf(s.module.port.device, listed, byIds));
            if (labels)
                row << record::Cell::textOrEmpty(
                    labels->labelOf(s.module.port.name, s.module.port.device, s.module.station));
            samples.insert(int(rows.size()), samplesOf(s));
            finish(row);
        }
    }

    // The stations the label file names that nothing answered for.
    if (labels && !result.stopped && !context.stop.requested()) {
        for (const commissioning::StationLabel &l : labels->labels()) {
            const bool answered
                = std::any_of(result.found.begin(), result.found.end(),
                              [&](const FoundModule &m) { return labelMatches(l, m); });
            if (answered)
                continue;
            // The ports it was looked for on: its own, or every port of the survey, named as
            // the found rows name theirs (several as a list, as --ports takes them).
            QStringList names;
            QStringList nodes;
            for (const PortTarget &p : searched) {
                if (l.port.isEmpty() || l.port == p.name || l.port == p.device) {
                    names << p.name;
                    nodes << deviceNodeOf(p.device);
                }
            }
            if (names.isEmpty())
                names << l.port;
            const QString where = names.join(QLatin1Char(','));
            using record::Cell;
            record::Row row{Cell::textOf(record::isoTime(QDateTime::currentDateTime())),
                            Cell::textOrEmpty(where),
                            Cell::textOrEmpty(nodes.size() == 1 ? nodes.first() : QString()),
                            Cell{}, Cell::number(l.station)};
            while (row.size() < columns.indexOf(QStringLiteral("error")))
                row << Cell{};
            row << Cell::textOf(QStringLiteral("missing")) << Cell{} << Cell{}
                << Cell::textOf(l.label);
            context.console.error(
                QStringLiteral("survey: station %1%2 (%3) did not answer")
                    .arg(l.station)
                    .arg(where.isEmpty() ? QString() : QStringLiteral(" on ") + where, l.label));
            status = worseStatus(status, ExitDevice);
            finish(row);
        }
    }
    writer->end();

    if (!inv.reportFile.isEmpty()) {
        report::ReportInput input;
        input.site = inv.site;
        input.operatorName = inv.operatorName;
        if (places.isEmpty()) { // nothing answered: the ports that were searched
            for (const PortTarget &port : searched)
                places << portAndNode(port.name, port.device);
        }
        input.ports = places.join(QStringLiteral(", "));
        input.time = QDateTime::currentDateTime();
        input.version = QCoreApplication::applicationVersion();
        if (expect) {
            for (const commissioning::Expectation &e : expect->expectations())
                input.checks << report::Check{e.name, e.minText, e.maxText};
        }
        input.samples = inv.samples;
        input.intervalMs = inv.intervalMs;
        input.columns = columns;
        input.rows = rows;
        input.samplesOf = samples;
        reportFile.write(report::reportPage(input).toUtf8());
        if (!reportFile.commit()) {
            context.console.error(
                QStringLiteral("--report %1: %2").arg(inv.reportFile, reportFile.errorString()));
            status = worseStatus(status, ExitDevice);
        }
    }
    return status;
}

} // namespace commands
