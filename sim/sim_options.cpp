#include "sim_options.h"

#include <QCommandLineParser>

#include <algorithm>

namespace sim {

namespace {

// A whole number in [low, high], or nothing.
std::optional<int> number(const QString &text, int low, int high)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok || v < low || v > high)
        return std::nullopt;
    return v;
}

struct Reader
{
    const QCommandLineParser &parser;
    QString *error;

    // Sets *target from --name when given; false (with the error) when it does not read.
    bool read(const char *name, int low, int high, int *target)
    {
        const QString option = QLatin1String(name);
        if (!parser.isSet(option))
            return true;
        const auto v = number(parser.value(option), low, high);
        if (!v) {
            *error = QStringLiteral("--%1 wants a whole number from %2 to %3, not \"%4\"")
                         .arg(option)
                         .arg(low)
                         .arg(high)
                         .arg(parser.value(option));
            return false;
        }
        *target = *v;
        return true;
    }
};

bool readFixed(const QCommandLineParser &parser, SimOptions &options, QString *error)
{
    if (!parser.isSet(QStringLiteral("fixed")))
        return true;
    const QStringList parts = parser.value(QStringLiteral("fixed")).split(QLatin1Char(','));
    std::array<quint16, 4> values{};
    bool ok = parts.size() == int(values.size());
    for (int i = 0; ok && i < parts.size(); ++i) {
        const auto v = number(parts[i], 0, 0xFFFF);
        ok = v.has_value();
        if (ok)
            values[i] = quint16(*v);
    }
    if (!ok) {
        *error
            = QStringLiteral("--fixed wants four register values 0-65535, e.g. 410,2500,6000,100");
        return false;
    }
    options.fixed = values;
    return true;
}

bool readSplit(const QCommandLineParser &parser, SimOptions &options, QString *error)
{
    if (!parser.isSet(QStringLiteral("split")))
        return true;
    const QStringList parts = parser.value(QStringLiteral("split")).split(QLatin1Char(':'));
    const auto size = number(parts.value(0), 1, 255);
    const auto gap = parts.size() > 1 ? number(parts[1], 0, 60000) : std::optional<int>(20);
    if (parts.size() > 2 || !size || !gap) {
        *error = QStringLiteral("--split wants N or N:GAPMS, e.g. 4:20");
        return false;
    }
    options.timing.chunkSize = *size;
    options.timing.chunkGapMs = *gap;
    return true;
}

bool readLate(const QCommandLineParser &parser, SimOptions &options, QString *error)
{
    if (!parser.isSet(QStringLiteral("net-late-every")))
        return true;
    const QStringList parts
        = parser.value(QStringLiteral("net-late-every")).split(QLatin1Char(':'));
    const auto every = number(parts.value(0), 1, 1'000'000);
    const auto ms = number(parts.value(1), 1, 600'000);
    if (parts.size() != 2 || !every || !ms) {
        *error = QStringLiteral("--net-late-every wants N:MS, e.g. 3:500");
        return false;
    }
    options.netFaults.lateEvery = *every;
    options.netFaults.lateMs = *ms;
    return true;
}

bool readListen(const QCommandLineParser &parser, SimOptions &options, QString *error)
{
    for (const QString &text : parser.values(QStringLiteral("listen"))) {
        const auto address = parseListenAddress(text, error);
        if (!address)
            return false;
        options.listen.append(*address);
    }
    return true;
}

bool readGatewayUnits(const QCommandLineParser &parser, SimOptions &options, QString *error)
{
    if (!parser.isSet(QStringLiteral("gateway-units")))
        return true;
    const auto units = parseStationList(parser.value(QStringLiteral("gateway-units")));
    if (!units) {
        *error = QStringLiteral("--gateway-units wants unit ids 1-255, e.g. 1-10 or 1,2,250, "
                                "not \"%1\"")
                     .arg(parser.value(QStringLiteral("gateway-units")));
        return false;
    }
    options.gatewayUnits = *units;
    return true;
}

bool readStations(const QCommandLineParser &parser, SimOptions &options, QString *error)
{
    if (!parser.isSet(QStringLiteral("station")))
        return true;
    const auto stations = parseStationList(parser.value(QStringLiteral("station")));
    if (!stations) {
        *error
            = QStringLiteral("--station wants stations 1-255, e.g. 1 or 1,2,5 or 1-15, not \"%1\"")
                  .arg(parser.value(QStringLiteral("station")));
        return false;
    }
    options.stations = *stations;
    return true;
}

} // namespace

std::optional<QList<quint8>> parseStationList(const QString &text)
{
    QList<quint8> stations;
    for (const QString &item : text.split(QLatin1Char(','))) {
        const QStringList ends = item.split(QLatin1Char('-'));
        const auto first = number(ends.value(0), 1, 255);
        const auto last = ends.size() == 2 ? number(ends[1], 1, 255) : first;
        if (ends.size() > 2 || !first || !last || *last < *first)
            return std::nullopt;
        for (int s = *first; s <= *last; ++s) {
            if (!stations.contains(quint8(s)))
                stations.append(quint8(s));
        }
    }
    std::sort(stations.begin(), stations.end());
    return stations;
}

void addSimOptions(QCommandLineParser &parser)
{
    parser.addOptions({
        {QStringLiteral("link"), QStringLiteral("Make PATH a symbolic link to the terminal."),
         QStringLiteral("PATH")},
        {QStringLiteral("station"),
         QStringLiteral("Station address (default 1); several, e.g. 1,2,5 or 1-15, put as many "
                        "modules on one bus: each answers its own requests, and all answer the "
                        "address request at once, so that their answers collide."),
         QStringLiteral("N[,N...]")},
        {QStringLiteral("fixed"),
         QStringLiteral("Fixed measurements instead of drifting ones: CO2 ppm, temperature x100, "
                        "humidity x100, illuminance."),
         QStringLiteral("CO2,TEMPx100,HUMx100,LUX")},
        {QStringLiteral("baud"),
         QStringLiteral("Pace the line at N baud, 10 bits a character: a reply begins once "
                        "the request would have crossed the wire and 3.5 characters of silence "
                        "ended it, and its bytes follow at that rate (default: unpaced). Behind "
                        "a network listener it is the serial server's or gateway's line, paced "
                        "the same."),
         QStringLiteral("N")},
        {QStringLiteral("only-baud"),
         QStringLiteral("Answer only requests that arrive while the line is set to RATE baud, "
                        "as a real module hears nothing but noise at another rate. The line's "
                        "rate is the one the program set on the terminal, or over rfc2217:// "
                        "the one the client set; behind rtu+tcp:// and tcp:// it is --baud "
                        "(without it, the module's own)."),
         QStringLiteral("RATE")},
        {QStringLiteral("delay"), QStringLiteral("Answer MS milliseconds late."),
         QStringLiteral("MS")},
        {QStringLiteral("split"),
         QStringLiteral("Send each reply in chunks of N bytes, GAPMS apart (default 20)."),
         QStringLiteral("N[:GAPMS]")},
        {QStringLiteral("corrupt-crc"), QStringLiteral("Corrupt the CRC of every reply.")},
        {QStringLiteral("corrupt-every"), QStringLiteral("Corrupt the CRC of every N-th reply."),
         QStringLiteral("N")},
        {QStringLiteral("exception"),
         QStringLiteral("Answer every request with Modbus exception CODE (1-255)."),
         QStringLiteral("CODE")},
        {QStringLiteral("wrong-station"),
         QStringLiteral("Answer in the name of another station (one higher), with a valid "
                        "CRC.")},
        {QStringLiteral("drop-every"), QStringLiteral("Do not send every N-th reply."),
         QStringLiteral("N")},
        {QStringLiteral("garbage"), QStringLiteral("Send garbage bytes before every reply.")},
        {QStringLiteral("garbage-every"),
         QStringLiteral("Send garbage bytes before every N-th reply."), QStringLiteral("N")},
        {QStringLiteral("echo"),
         QStringLiteral("Write every request back before answering it (answered or not), as "
                        "an RS-485 adapter that echoes what it sends; behind rtu+tcp:// and "
                        "rfc2217://, as a serial server whose RS-485 side echoes.")},
        {QStringLiteral("hangup-after"),
         QStringLiteral("Hang up (close the terminal) once the N-th reply is out, and exit."),
         QStringLiteral("N")},
        {QStringLiteral("log"),
         QStringLiteral("Write every request received to FILE, one line of hex each (over "
                        "Modbus TCP, the RTU request the gateway puts on its line)."),
         QStringLiteral("FILE")},
        {QStringLiteral("listen"),
         QStringLiteral(
             "Serve the modules on the network as a serial server or gateway does; may be "
             "given more than once. rtu+tcp://HOST:PORT: RTU frames with their CRC through "
             "a TCP stream (a transparent serial server). tcp://HOST[:PORT]: Modbus TCP, "
             "the unit id is the station (a gateway; unit 0 is a broadcast nobody answers). "
             "rfc2217://HOST:PORT: Telnet with COM-port control, where the client sets the "
             "line's rate. HOST is an IP address, [::1] for IPv6; port 0 picks a free one. "
             "Prints each address it listens on, after the terminal's path when there is "
             "one; without --link it makes no terminal."),
         QStringLiteral("ADDRESS")},
        {QStringLiteral("gateway-timeout"),
         QStringLiteral("Over tcp://, how long the gateway waits for a module's reply before "
                        "it answers exception 11, target device failed to respond (default "
                        "200)."),
         QStringLiteral("MS")},
        {QStringLiteral("gateway-units"),
         QStringLiteral("Over tcp://, the unit ids the gateway routes to its line (default: "
                        "all); a request for another gets exception 10, gateway path "
                        "unavailable, at once."),
         QStringLiteral("N[,N...]")},
        {QStringLiteral("net-drop-every"),
         QStringLiteral("The network box loses every N-th reply it sends (counted over all "
                        "its clients)."),
         QStringLiteral("N")},
        {QStringLiteral("net-late-every"),
         QStringLiteral("Every N-th reply reaches the client MS milliseconds late; what "
                        "follows it on the connection waits behind it."),
         QStringLiteral("N:MS")},
        {QStringLiteral("net-close-after"),
         QStringLiteral("Close a client's connection once its N-th request is done; co2sim "
                        "goes on listening."),
         QStringLiteral("N")},
        {QStringLiteral("one-client"),
         QStringLiteral("Serve one client at a time, as a serial server set to one connection: "
                        "a second connection is closed at once while the first is open. The "
                        "slot of a client that vanished is freed: TCP keep-alive finds a host "
                        "gone from the network within about 25 s, and a client silent for "
                        "--idle-timeout (a minute unless given) is disconnected.")},
        {QStringLiteral("idle-timeout"),
         QStringLiteral("Disconnect a client that has sent nothing for MS milliseconds, as a "
                        "serial server's inactivity time-out does (0: never; the default, "
                        "except with --one-client)."),
         QStringLiteral("MS")},
    });
}

std::optional<SimOptions> readSimOptions(const QCommandLineParser &parser, QString *error)
{
    SimOptions o;
    o.linkPath = parser.value(QStringLiteral("link"));
    o.logPath = parser.value(QStringLiteral("log"));
    if (parser.isSet(QStringLiteral("corrupt-crc")))
        o.faults.corruptEvery = 1;
    if (parser.isSet(QStringLiteral("garbage")))
        o.faults.garbageEvery = 1;
    o.answerFaults.wrongStation = parser.isSet(QStringLiteral("wrong-station"));
    o.echo = parser.isSet(QStringLiteral("echo"));
    o.netFaults.oneClient = parser.isSet(QStringLiteral("one-client"));

    int exceptionCode = 0;
    constexpr int kMany = 1'000'000;
    Reader r{parser, error};
    const bool ok = readStations(parser, o, error) && r.read("baud", 1, 4'000'000, &o.baud)
                    && r.read("only-baud", 1, 4'000'000, &o.onlyBaud)
                    && r.read("exception", 1, 255, &exceptionCode)
                    && r.read("delay", 0, 600'000, &o.timing.delayMs)
                    && r.read("corrupt-every", 1, kMany, &o.faults.corruptEvery)
                    && r.read("drop-every", 1, kMany, &o.faults.dropEvery)
                    && r.read("garbage-every", 1, kMany, &o.faults.garbageEvery)
                    && r.read("hangup-after", 1, kMany, &o.hangupAfter)
                    && r.read("gateway-timeout", 1, 600'000, &o.gatewayTimeoutMs)
                    && r.read("net-drop-every", 1, kMany, &o.netFaults.dropEvery)
                    && r.read("net-close-after", 1, kMany, &o.netFaults.closeAfter)
                    && r.read("idle-timeout", 0, 86'400'000, &o.netFaults.idleMs)
                    && readFixed(parser, o, error) && readSplit(parser, o, error)
                    && readLate(parser, o, error) && readListen(parser, o, error)
                    && readGatewayUnits(parser, o, error);
    if (!ok)
        return std::nullopt;
    o.answerFaults.exceptionCode = quint8(exceptionCode);
    return o;
}

} // namespace sim
