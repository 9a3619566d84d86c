// doctor: what keeps a module from answering on the port, a row a check
// (check,result,detail), each as it is made; exit status 1 when one found a problem.
//
// The checks that only look come first (the device, the permission, other processes,
// brltty, the latency timer); the two that open the port (echo, module) last, and only when
// the port can be opened. Opening moves the port's DTR and RTS lines: doctor is asked about
// this port, so that is expected here, unlike in `ports`.

#include "command_support.h"
#include "console.h"
#include "diagnosis/port_holders.h"
#include "doctor_checks.h"
#include "echo_probe.h"
#include "frame_trace.h"
#include "port_listing.h"
#include "system_facts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

QString canonicalOf(const QString &path)
{
    const QString c = QFileInfo(path).canonicalFilePath();
    return c.isEmpty() ? path : c;
}

// The address request at the port's rate, then at the others, until a module answers.
QList<RateAnswer> askAtEachRate(CommandContext &context, const QString &device)
{
    const Invocation &inv = context.invocation;
    QList<int> rates{context.baud};
    for (const int b : kScanBauds) {
        if (!rates.contains(b))
            rates << b;
    }
    QList<RateAnswer> answers;
    for (const int baud : std::as_const(rates)) {
        // A line a rate: a client keeps the longest silence of any rate it was set to.
        ModbusLine line(LineSettings{device, baud, inv.timeoutMs, inv.retries}, context.trace);
        if (line.open())
            break;
        const Outcome o = line.exchange(Request::addressRequest());
        if (o.portFailed())
            break;
        RateAnswer a;
        a.baud = baud;
        if (o.ok()) {
            a.kind = RateAnswer::Kind::Station;
            a.station = o.values.first();
        } else if (o.error->kind != record::ReadError::Kind::Timeout) {
            a.kind = RateAnswer::Kind::Garbled;
        }
        answers << a;
        if (a.kind == RateAnswer::Kind::Station)
            break;
    }
    return answers;
}

} // namespace

int runDoctor(CommandContext &context)
{
    const Invocation &inv = context.invocation;
    const SystemRoots roots; // the system's own
    const PortTarget &port = context.port;
    const auto writer = rowWriter(context, true);
    writer->begin(doctorColumns());
    int status = ExitOk;
    const auto put = [&](const CheckLine &l) {
        using record::Cell;
        writer->write(
            {Cell::textOf(l.check), Cell::textOf(resultText(l.result)), Cell::textOf(l.detail)});
        if (l.result == CheckResult::Problem)
            status = ExitDevice;
    };

    ListedPorts listed;
    const PortAccessReport access = checkPortAccess(port.device, listed);
    const QString node = canonicalOf(port.device);
    const QFileInfo pathInfo(port.device);

    DeviceFacts device;
    device.portName = port.name;
    device.path = port.device;
    device.comLink = port.name != port.device && pathInfo.isSymLink()
                     && pathInfo.absolutePath() == QDir(context.mapping.toolDir()).absolutePath();
    device.linkTarget = pathInfo.symLinkTarget();
    device.present = !port.device.isEmpty() && access.access != PortAccess::Missing;
    device.node = node;
    device.byId = device.present ? byIdPathOf(port.device) : QString();
    put(deviceCheck(device));
    const QString absent = QStringLiteral("no device to check");

    // permission
    const int accessError = systemAccessProbe(QFile::encodeName(node));
    if (device.present)
        put(permissionCheck(permissionFacts(node, accessError)));
    else
        put(skipped(QStringLiteral("permission"), absent));

    // holder: other processes, and the lock files of the path named and of the device
    if (device.present) {
        put(holderCheck(findHolders(HeldDevice{node, {port.device}}, listed, roots.proc)));
    } else {
        put(skipped(QStringLiteral("holder"), absent));
    }

    // brltty: also when the device is missing, which is how brltty taking an adapter shows
    const QString vidPid = device.present ? adapterOf(node, listed, byIdLinks()).vidPid : QString();
    put(brlttyCheck(brlttyFacts(roots.root, vidPid)));

    if (device.present)
        put(latencyCheck(latencyFacts(roots.sys, node)));
    else
        put(skipped(QStringLiteral("latency"), absent));

    // The two checks on the wire need the port.
    QString closedWhy;
    if (!device.present)
        closedWhy = absent;
    else if (accessError != 0)
        closedWhy = QStringLiteral("this user may not open the port");
    else if (access.access == PortAccess::InUse)
        closedWhy = QStringLiteral("another program holds the port");
    if (!closedWhy.isEmpty()) {
        put(skipped(QStringLiteral("echo"), closedWhy));
        put(skipped(QStringLiteral("module"), closedWhy));
        return status;
    }

    const QByteArray request = unansweredRequest();
    const ProbeResult echo = sendAndListen(port.device, context.baud, request, inv.timeoutMs);
    if (inv.trace && !echo.failure) {
        context.console.trace(
            traceLine(QDateTime::currentDateTime(), TraceDirection::Sent, request));
        if (!echo.received.isEmpty())
            context.console.trace(
                traceLine(QDateTime::currentDateTime(), TraceDirection::Received, echo.received));
    }
    if (echo.failure) {
        put({QStringLiteral("echo"), CheckResult::Problem,
             QStringLiteral("the port does not open: %1").arg(*echo.failure)});
        put(skipped(QStringLiteral("module"), QStringLiteral("the port does not open")));
        return status;
    }
    put(echoCheck(request, echo.received));

    const QList<RateAnswer> answers = askAtEachRate(context, port.device);
    if (answers.isEmpty())
        put(skipped(QStringLiteral("module"), QStringLiteral("the port does not open")));
    else
        put(moduleCheck(context.baud, answers));
    return status;
}
