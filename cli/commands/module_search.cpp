#include "module_search.h"

#include "command_support.h"
#include "diagnosis/port_holders.h"
#include "exchange/modbus_line.h"
#include "output/console.h"
#include "output/device_text.h"
#include "stop_request.h"

#include "module/registers.h"

#include <QEventLoop>

#include <memory>

using namespace cli;
using namespace exchange;
using namespace diagnosis;

namespace commands {

namespace {

// One port's search, rate after rate, exchange after exchange, each started from the
// outcome of the one before.
class PortSearch
{
public:
    struct Plan
    {
        QList<int> bauds;
        QList<int> stations;
        int timeoutMs = 100;
        int retries = 0;
        bool allBauds = false;
    };

    PortSearch(CommandContext &context, PortTarget port, const Plan &plan,
               std::function<void()> stepStarted, std::function<void()> done)
        : m_context(context)
        , m_port(std::move(port))
        , m_plan(plan)
        , m_stepStarted(std::move(stepStarted))
        , m_done(std::move(done))
    {
        // Behind a gateway or a raw serial server the rate is the box's: one pass, with no rate.
        if (rateIsFarEnds(m_port))
            m_plan.bauds = {0};
    }

    void start() { nextBaud(); }

    const PortTarget &port() const { return m_port; }
    const QList<FoundModule> &found() const { return m_found; }
    bool opened() const { return m_opened; }
    // The port failed during the search: its modules may not all have been found.
    bool failed() const { return m_failed; }
    int baud() const { return m_plan.bauds.value(m_baudIndex); }
    // The station being read, 1 for the first of the plan; 0 during the address request.
    int stationStep() const { return m_stationIndex + 1; }
    int stationSteps() const { return int(m_plan.stations.size()); }

private:
    // The line is closed at once, so that the next rate can open the port, and deleted
    // later: this may run in the line's own outcome.
    void dropLine()
    {
        if (!m_line)
            return;
        m_line->close();
        m_line.release()->deleteLater();
    }

    void nextBaud()
    {
        dropLine();
        // A bus has one rate: once modules answered the reads at one, the others would only
        // cost a time-out a station each.
        const bool answered = !m_found.isEmpty() && !m_plan.stations.isEmpty() && !m_plan.allBauds;
        if (answered || ++m_baudIndex >= m_plan.bauds.size() || m_context.stop.requested()) {
            finish();
            return;
        }
        m_stationIndex = -1; // the address request first
        m_stepStarted();
        m_line = std::make_unique<ModbusLine>(
            LineSettings{m_port.device, baud(), m_plan.timeoutMs, m_plan.retries}, m_context.trace);
        if (const auto why = m_line->open()) {
            m_context.console.error(QStringLiteral("%1: cannot open: %2")
                                        .arg(m_port.where(), openRefusal(m_port.device, *why)));
            finish();
            return;
        }
        m_opened = true;
        m_line->start(Request::addressRequest(), [this](const Outcome &o) { onAddress(o); });
    }

    void onAddress(const Outcome &answer)
    {
        if (answer.ok()) {
            found(answer.values.first(), QStringLiteral("address"));
        } else if (answer.error->kind == modbus::ExchangeError::Kind::Crc
                   && m_plan.stations.isEmpty()) {
            m_context.console.error(QStringLiteral("%1: a garbled answer to the address request, "
                                                   "as when several modules answer at once; "
                                                   "--stations finds each")
                                        .arg(placeText(m_port, baud())));
        }
        m_stationIndex = -1;
        afterExchange(answer);
    }

    void afterExchange(const Outcome &last)
    {
        if (last.portFailed()) {
            reportFailure(m_context, m_port, baud(), 0, last);
            m_failed = true;
            finish();
            return;
        }
        if (++m_stationIndex >= m_plan.stations.size() || m_context.stop.requested()) {
            nextBaud();
            return;
        }
        const int station = m_plan.stations[m_stationIndex];
        m_stepStarted();
        const quint16 first = module::registerOf(module::kQuantities.front()).address;
        m_line->start(Request::read(station, first, 1), [this, station](const Outcome &o) {
            // An exception is an answer too: a module is there. Not a gateway's own (10, 11):
            // those say that no module answered it.
            const bool gatewaySilence
                = !o.ok() && o.error->exceptionCode >= 10 && o.error->exceptionCode <= 11;
            if (o.ok()
                || (o.error->kind == modbus::ExchangeError::Kind::Exception && !gatewaySilence))
                found(station, QStringLiteral("read"));
            afterExchange(o);
        });
    }

    void found(int station, const QString &by)
    {
        const bool known = std::any_of(m_found.begin(), m_found.end(), [&](const FoundModule &m) {
            return m.baud == baud() && m.station == station;
        });
        if (!known)
            m_found << FoundModule{m_port, baud(), station, by};
    }

    void finish()
    {
        dropLine();
        m_done();
    }

    CommandContext &m_context;
    PortTarget m_port;
    Plan m_plan;
    std::function<void()> m_stepStarted;
    std::function<void()> m_done;
    std::unique_ptr<ModbusLine> m_line;
    QList<FoundModule> m_found;
    int m_baudIndex = -1;
    int m_stationIndex = -1;
    bool m_opened = false;
    bool m_failed = false;
};

} // namespace

QString searchProgressText(const QString &port, int baud, int station, int stations, int found)
{
    // A rate of 0: one that the far end sets (a gateway's), not this end.
    QString text = baud > 0 ? QStringLiteral("scan: %1 at %2").arg(port).arg(baud)
                            : QStringLiteral("scan: %1").arg(port);
    if (station > 0)
        text += QStringLiteral(", station %1 of %2").arg(station).arg(stations);
    return text + QStringLiteral(", %1 found").arg(found);
}

QStringList scanColumns()
{
    return {QStringLiteral("port"), QStringLiteral("device"), QStringLiteral("baud"),
            QStringLiteral("station"), QStringLiteral("found_by")};
}

QList<PortTarget> searchPorts(CommandContext &context)
{
    const Invocation &inv = context.invocation;
    QList<PortName> names;
    if (inv.ports) {
        names = *inv.ports;
    } else if (inv.port) {
        names = {*inv.port};
    } else {
        ports::ListedPorts listed;
        for (int n = 1; n <= ports::kWindowPorts; ++n) {
            if (context.mapping.isPresent(n, listed))
                names << PortName::com(n);
        }
        // Then every other port the system has: Windows numbers adapters past COM16, and a
        // device no COMn leads to is a port all the same. A slot that leads to one comes first
        // (below, the same device is tried once).
        for (const ports::SerialPortInfo &p : listed.ports()) {
            const auto n = ports::comNumberOf(p.name);
            names << (n ? PortName::com(*n) : PortName::device(p.systemLocation));
        }
    }
    QList<PortTarget> targets;
    QStringList devices;
    for (const PortName &name : std::as_const(names)) {
        const PortTarget target = portTarget(name, context.mapping);
        const QString device = output::deviceNodeOf(target.device);
        if (!devices.contains(device)) {
            devices << device;
            targets << target;
        }
    }
    return targets;
}

bool portsNamed(const Invocation &invocation)
{
    return invocation.ports.has_value() || invocation.port.has_value();
}

QList<int> searchBauds(const Invocation &invocation)
{
    if (invocation.bauds)
        return *invocation.bauds;
    if (invocation.baud)
        return {*invocation.baud};
    return kScanBauds;
}

SearchResult searchModules(CommandContext &context, int timeoutMs, int retries,
                           const std::function<void(const FoundModule &)> &onFound)
{
    const Invocation &inv = context.invocation;
    const PortSearch::Plan plan{searchBauds(inv), inv.stationsGiven ? inv.stations : QList<int>{},
                                timeoutMs, retries, inv.allBauds};
    const QList<PortTarget> ports = searchPorts(context);
    const qsizetype sideBySide = context.trace ? 1 : ports.size();

    SearchResult result;
    result.ports = int(ports.size());
    std::vector<std::unique_ptr<PortSearch>> searches;
    std::vector<bool> done(std::size_t(ports.size()), false);
    qsizetype started = 0, reported = 0, finished = 0;
    QEventLoop loop;

    // A port's modules go out once every port before it is done: rows in the order of the
    // ports, whatever order the ports finish in.
    const auto report = [&] {
        while (reported < qsizetype(searches.size()) && done[std::size_t(reported)]) {
            for (const FoundModule &m : searches[std::size_t(reported)]->found()) {
                result.found << m;
                onFound(m);
            }
            ++reported;
        }
    };
    std::function<void()> startNext = [&] {
        const qsizetype i = started++;
        const auto stepStarted = [&, i] {
            const PortSearch &s = *searches[std::size_t(i)];
            qsizetype found = 0;
            for (const auto &each : searches)
                found += each->found().size();
            context.console.progress(searchProgressText(s.port().name, s.baud(), s.stationStep(),
                                                        s.stationSteps(), int(found)));
        };
        const auto searchDone = [&, i] {
            PortSearch &s = *searches[std::size_t(i)];
            result.portsOpened += s.opened() ? 1 : 0;
            done[std::size_t(i)] = true;
            ++finished;
            report();
            if (started < ports.size())
                startNext();
            else if (finished == ports.size())
                loop.quit();
        };
        searches.push_back(
            std::make_unique<PortSearch>(context, ports[i], plan, stepStarted, searchDone));
        searches.back()->start();
    };
    if (ports.isEmpty())
        return result;
    while (started < qMin(sideBySide, ports.size()))
        startNext();
    if (finished < ports.size())
        loop.exec();
    context.console.endProgress();
    result.stopped = context.stop.requested();
    for (const auto &search : searches) {
        if (!search->opened())
            result.unopened << search->port();
        else if (search->failed())
            result.failed << search->port();
    }
    return result;
}

} // namespace commands
