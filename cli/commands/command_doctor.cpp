// doctor: what keeps a module from answering on the port, a row a check
// (check,result,detail), each as it is made; exit status 1 when one found a problem.
//
// The checks that only look come first (the device, then the system's: on Linux the
// permission, other processes, brltty, the latency timer; on Windows the holder and the
// latency timer); the two that open the port (echo, module) last, and only when
// the port can be opened. Opening moves the port's DTR and RTS lines: doctor is asked about
// this port, so that is expected here, unlike in `ports`.

#include "command_support.h"
#include "diagnosis/doctor_checks.h"
#include "diagnosis/echo_probe.h"
#include "diagnosis/port_holders.h"
#include "diagnosis/port_listing.h"
#include "diagnosis/system_checks.h"
#include "diagnosis/system_facts.h"
#include "output/cli_messages.h"
#include "output/console.h"
#include "output/device_text.h"
#include "output/frame_trace.h"
#include "stop_request.h"

#include "module/registers.h"

#include "line/line_address.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>

using namespace cli;
using namespace exchange;
using namespace output;
using namespace diagnosis;

namespace commands {

namespace {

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
        // A line of its own for each rate: a line keeps the rate it was opened at.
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
        } else if (o.error->kind != modbus::ExchangeError::Kind::Timeout) {
            a.kind = RateAnswer::Kind::Garbled;
        }
        answers << a;
        if (a.kind == RateAnswer::Kind::Station)
            break;
    }
    return answers;
}

// What an exchange got, for a check's detail: "exception 11 (gateway target device failed to
// respond)", "no reply within 100 ms", "a reply with a wrong CRC".
QString answerText(const Outcome &o, int timeoutMs)
{
    if (o.ok() || o.error->kind != modbus::ExchangeError::Kind::Exception)
        return failureText(o, timeoutMs);
    const int code = o.error->exceptionCode;
    const QString name = exceptionName(code);
    return name.isEmpty() ? QStringLiteral("exception %1").arg(code)
                          : QStringLiteral("exception %1 (%2)").arg(code).arg(name);
}

// The stations doctor reads behind a gateway: those of -s, else a floor's 1-15.
QList<int> stationsToRead(const Invocation &inv)
{
    if (inv.stationsGiven)
        return inv.stations;
    QList<int> floor;
    for (int s = 1; s <= 15; ++s)
        floor << s;
    return floor;
}

// The module check behind a Modbus TCP gateway, after an address request that named no
// station: each station read in turn (register 0), those that answer judging the bus.
GatewayBusFacts gatewayBus(CommandContext &context, ModbusLine &line, const Outcome &address)
{
    const Invocation &inv = context.invocation;
    GatewayBusFacts facts;
    facts.port = context.port.name;
    facts.addressAnswer = answerText(address, inv.timeoutMs);
    if (address.error->kind == modbus::ExchangeError::Kind::Exception)
        facts.addressException = address.error->exceptionCode;
    facts.read = stationsToRead(inv);
    const quint16 first = module::registerOf(module::kQuantities.front()).address;
    for (const int station : std::as_const(facts.read)) {
        const Outcome o = line.exchange(Request::read(station, first, 1));
        if (o.portFailed())
            break;
        // A module's exception is an answer; the gateway's own (10, 11) say that none came.
        const bool moduleAnswered
            = o.ok()
              || (o.error->kind == modbus::ExchangeError::Kind::Exception
                  && o.error->exceptionCode != 10 && o.error->exceptionCode != 11);
        if (moduleAnswered)
            facts.answering << station;
        if (context.stop.requested())
            break;
    }
    return facts;
}

// Writes a check's row; a problem makes the exit status a device error.
auto checkRowPutter(RowWriter &writer, int &status)
{
    return [&writer, &status](const CheckLine &l) {
        using record::Cell;
        writer.write(
            {Cell::textOf(l.check), Cell::textOf(resultText(l.result)), Cell::textOf(l.detail)});
        if (l.result == CheckResult::Problem)
            status = ExitDevice;
    };
}

// echo: the request no station answers, and what came back; false (the module check
// skipped) when the line did not open.
template<typename Put> bool echoChecked(CommandContext &context, const Put &put, EchoFrom from)
{
    const Invocation &inv = context.invocation;
    const QByteArray request = unansweredRequest();
    const ProbeResult echo
        = sendAndListen(context.port.device, context.baud, request, inv.timeoutMs);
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
        return false;
    }
    put(echoCheck(request, echo.received, from));
    return true;
}

// doctor on a network line: the name resolves, the connection opens (and how long it took),
// over RFC 2217 the server takes the rate, a serial server does not echo, a module answers
// (behind a Modbus TCP gateway, the stations answer a read). The checks of a device of this
// computer are skipped, saying why.
int networkDoctor(CommandContext &context, const line::LineAddress &address)
{
    const Invocation &inv = context.invocation;
    const PortTarget &port = context.port;
    const auto writer = rowWriter(context, true);
    writer->begin(doctorColumns());
    int status = ExitOk;
    const auto put = checkRowPutter(*writer, status);
    const bool rfc2217 = address.kind == line::LineAddress::Kind::Rfc2217;
    const QString notHere = QStringLiteral("%1 is %2 on the network, no device of this computer")
                                .arg(port.where(), output::networkBoxText(address.kind));
    for (const QString &check : QStringList{QStringLiteral("device")} + systemCheckNames())
        put(skipped(check, notHere));

    // name: an address is its own; a name is looked up once.
    QHostAddress literal;
    if (literal.setAddress(address.host)) {
        put({QStringLiteral("name"), CheckResult::Ok,
             QStringLiteral("%1 is an address, nothing to look up").arg(address.host)});
    } else {
        QElapsedTimer clock;
        clock.start();
        const QHostInfo info = QHostInfo::fromName(address.host);
        if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
            put({QStringLiteral("name"), CheckResult::Problem,
                 QStringLiteral("%1 does not resolve: %2; check the name, or give the box's "
                                "address")
                     .arg(address.host, info.errorString())});
            for (const char *check : {"connection", "echo", "module"})
                put(skipped(QLatin1String(check), QStringLiteral("the name does not resolve")));
            return status;
        }
        QStringList addresses;
        for (const QHostAddress &a : info.addresses())
            addresses << a.toString();
        put({QStringLiteral("name"), CheckResult::Ok,
             QStringLiteral("%1 is %2 (looked up in %3 ms)")
                 .arg(address.host, addresses.join(QLatin1String(", ")))
                 .arg(clock.elapsed())});
    }

    ModbusLine line(LineSettings{port.device, context.baud, inv.timeoutMs, inv.retries},
                    context.trace);
    if (const auto why = line.open()) {
        put({QStringLiteral("connection"), CheckResult::Problem,
             QStringLiteral("%1; check that the box is on, its port number, and that no other "
                            "client holds it (many take one at a time)")
                 .arg(*why)});
        put(skipped(QStringLiteral("echo"), QStringLiteral("no connection")));
        put(skipped(QStringLiteral("module"), QStringLiteral("no connection")));
        return status;
    }
    put({QStringLiteral("connection"), CheckResult::Ok,
         rfc2217 ? QStringLiteral("connected to %1 port %2 in %3 ms; the server took %4 baud, 8N1")
                       .arg(address.host)
                       .arg(address.port)
                       .arg(line.openMs(), 0, 'f', 1)
                       .arg(context.baud)
                 : QStringLiteral("connected to %1 port %2 in %3 ms")
                       .arg(address.host)
                       .arg(address.port)
                       .arg(line.openMs(), 0, 'f', 1)});
    line.close();

    // A serial server passes the bytes to its RS-485 side as they are, where an echo comes
    // back as from an adapter; a gateway takes the request apart and answers it itself.
    if (address.kind == line::LineAddress::Kind::ModbusTcp)
        put(skipped(QStringLiteral("echo"),
                    QStringLiteral("a Modbus TCP gateway answers each request itself: an echo on "
                                   "its serial side never comes back")));
    else if (!echoChecked(context, put, EchoFrom::SerialServer))
        return status;

    if (rfc2217) {
        const QList<RateAnswer> answers = askAtEachRate(context, port.device);
        put(answers.isEmpty() ? skipped(QStringLiteral("module"), QStringLiteral("no connection"))
                              : moduleCheck(context.baud, answers));
        return status;
    }
    ModbusLine ask(LineSettings{port.device, context.baud, inv.timeoutMs, inv.retries},
                   context.trace);
    if (const auto why = ask.open()) {
        put({QStringLiteral("module"), CheckResult::Problem, *why});
        return status;
    }
    const Outcome o = ask.exchange(Request::addressRequest());
    if (o.ok())
        put({QStringLiteral("module"), CheckResult::Ok,
             QStringLiteral("station %1 answers the address request").arg(o.values.first())});
    else if (address.kind == line::LineAddress::Kind::ModbusTcp && !o.portFailed())
        put(gatewayModuleCheck(gatewayBus(context, ask, o)));
    else if (o.error->kind == modbus::ExchangeError::Kind::Timeout)
        put({QStringLiteral("module"), CheckResult::Problem,
             QStringLiteral("no module answered the address request: check the box's serial "
                            "side (its rate, 8N1, the wiring A to A, B to B) and that the module "
                            "has power")});
    else
        put({QStringLiteral("module"), CheckResult::Warning,
             QStringLiteral("the address request got %1: several modules answering at once "
                            "(find each with co2ctl scan --stations 1-15), or the box's rate")
                 .arg(answerText(o, inv.timeoutMs))});
    return status;
}

} // namespace

int runDoctor(CommandContext &context)
{
    if (line::isNetworkAddress(context.port.device)) {
        if (const auto address = line::parseLineAddress(context.port.device))
            return networkDoctor(context, *address);
    }
    const PortTarget &port = context.port;
    const auto writer = rowWriter(context, true);
    writer->begin(doctorColumns());
    int status = ExitOk;
    const auto put = checkRowPutter(*writer, status);

    ports::ListedPorts listed;
    const ports::PortAccessReport access = ports::checkPortAccess(port.device, listed);
    const QString node = deviceNodeOf(port.device);
    const QFileInfo pathInfo(port.device);

    DeviceFacts device;
    device.portName = port.name;
    device.path = port.device;
    device.unmapped = port.unmapped;
    device.comLink = port.name != port.device && pathInfo.isSymLink()
                     && pathInfo.absolutePath() == QDir(context.mapping.toolDir()).absolutePath();
    device.linkTarget = pathInfo.symLinkTarget();
    device.present = !port.device.isEmpty() && access.access != ports::PortAccess::Missing;
    device.node = node;
    device.byId = device.present ? ports::byIdPathOf(port.device) : QString();
    device.windows = windowsDevice();
    put(deviceCheck(device));
    const QString absent = QStringLiteral("no device to check");
    for (const CheckLine &check : systemChecks(port.device, node, device.present, listed))
        put(check);
    const int accessError = ports::systemAccessProbe(QFile::encodeName(node));

    // The two checks on the wire need the port.
    QString closedWhy;
    if (!device.present)
        closedWhy = absent;
    else if (accessError != 0)
        closedWhy = QStringLiteral("this user may not open the port");
    else if (access.access == ports::PortAccess::InUse)
        closedWhy = QStringLiteral("another program holds the port");
    if (!closedWhy.isEmpty()) {
        put(skipped(QStringLiteral("echo"), closedWhy));
        put(skipped(QStringLiteral("module"), closedWhy));
        return status;
    }

    if (!echoChecked(context, put, EchoFrom::Adapter))
        return status;

    const QList<RateAnswer> answers = askAtEachRate(context, port.device);
    if (answers.isEmpty())
        put(skipped(QStringLiteral("module"), QStringLiteral("the port does not open")));
    else
        put(moduleCheck(context.baud, answers));
    return status;
}

} // namespace commands
