#include "module_search.h"

#include "command_support.h"
#include "console.h"
#include "modbus_line.h"
#include "stop_request.h"

#include "module/registers.h"

#include <QFileInfo>

namespace {

bool alreadyFound(const QList<FoundModule> &found, const PortTarget &port, int baud, int station)
{
    return std::any_of(found.begin(), found.end(), [&](const FoundModule &m) {
        return m.port.device == port.device && m.baud == baud && m.station == station;
    });
}

QString canonicalDevice(const QString &device)
{
    const QString canonical = QFileInfo(device).canonicalFilePath();
    return canonical.isEmpty() ? device : canonical;
}

} // namespace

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
        ListedPorts listed;
        for (int n = 1; n <= 16; ++n) {
            if (context.mapping.isPresent(n, listed))
                names << PortName::com(n);
        }
    }
    QList<PortTarget> targets;
    QStringList devices;
    for (const PortName &name : std::as_const(names)) {
        const PortTarget target = portTarget(name, context.mapping);
        const QString device = canonicalDevice(target.device);
        if (!devices.contains(device)) {
            devices << device;
            targets << target;
        }
    }
    return targets;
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
    const QList<PortTarget> ports = searchPorts(context);
    const QList<int> bauds = searchBauds(inv);
    const QList<int> stations = inv.stationsGiven ? inv.stations : QList<int>{};
    const quint16 firstRegister = module::registerOf(module::kQuantities.front()).address;

    SearchResult result;
    result.ports = int(ports.size());
    const int steps = int(ports.size() * bauds.size());
    int step = 0;
    const auto found = [&](const PortTarget &port, int baud, int station, const QString &by) {
        if (alreadyFound(result.found, port, baud, station))
            return;
        result.found << FoundModule{port, baud, station, by};
        onFound(result.found.last());
    };

    for (const PortTarget &port : ports) {
        bool opened = false;
        for (const int baud : bauds) {
            if (context.stop.requested()) {
                result.stopped = true;
                break;
            }
            context.console.progress(QStringLiteral("scan: %1 at %2 (%3 of %4)")
                                         .arg(port.where())
                                         .arg(baud)
                                         .arg(++step)
                                         .arg(steps));
            ModbusLine line({port.device, baud, timeoutMs, retries}, context.trace);
            if (const auto why = line.open()) {
                context.console.error(
                    QStringLiteral("%1: cannot open: %2").arg(port.where(), *why));
                step += int(bauds.size()) - int(bauds.indexOf(baud)) - 1;
                break;
            }
            opened = true;
            const Outcome answer = line.exchange(Request::addressRequest());
            if (answer.ok()) {
                found(port, baud, answer.values.first(), QStringLiteral("address"));
            } else if (answer.error->kind == record::ReadError::Kind::Crc && stations.isEmpty()) {
                context.console.note(QStringLiteral("co2ctl: %1: a garbled answer to the address "
                                                    "request, as when several modules answer "
                                                    "at once; --stations finds each")
                                         .arg(placeText(port, baud)));
            }
            Outcome last = answer;
            for (const int station : stations) {
                if (last.portFailed() || context.stop.requested())
                    break;
                last = line.exchange(Request::read(station, firstRegister, 1));
                // An exception is an answer too: a module is there.
                if (last.ok() || last.error->kind == record::ReadError::Kind::Exception)
                    found(port, baud, station, QStringLiteral("read"));
            }
            if (last.portFailed()) {
                reportFailure(context, port, baud, 0, last);
                break;
            }
        }
        if (opened)
            ++result.portsOpened;
        if (result.stopped)
            break;
    }
    context.console.endProgress();
    return result;
}
