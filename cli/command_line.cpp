#include "command_line.h"

#include "commands/parameter_value.h"
#include "help_text.h"
#include "output/hints.h"

#include <QCommandLineParser>
#include <QRegularExpression>
#include <QUrl>

using namespace commands;
using namespace output;

namespace cli {

namespace {

using Options = QList<QCommandLineOption>;

Options globalOptions()
{
    return {
        {{QStringLiteral("p"), QStringLiteral("port")},
         (ports::portSystem() == ports::PortSystem::Windows
              ? QStringLiteral("The port: COM1-COM255, COM1-COM16 as the window maps them (a "
                               "COMn-address.txt beside co2ctl first)")
              : QStringLiteral("The port: COM1-COM16 as the window maps them (a COMn link or "
                               "address file in the settings folder first), a device path such "
                               "as /dev/serial/by-id/..."))
             + QStringLiteral(", or a bus on the network: tcp://HOST[:PORT] "
                              "(a Modbus TCP gateway, port 502 by default), rtu+tcp://HOST:PORT (a "
                              "serial server in raw mode), rfc2217://HOST:PORT (a serial server with "
                              "RFC 2217 control); a connection that is not made within 3 s fails "
                              "(default: the port comm.set names, else COM1)."),
         QStringLiteral("PORT")},
        {{QStringLiteral("b"), QStringLiteral("baud")},
         QStringLiteral("The rate: 4800, 9600, 14400 or 19200 baud, 8N1 (default: the rate "
                        "comm.set names, else 9600). Behind tcp:// and rtu+tcp:// the rate is "
                        "set in the box, and -b changes nothing."),
         QStringLiteral("BAUD")},
        {{QStringLiteral("s"), QStringLiteral("stations")},
         QStringLiteral("Stations 1-247, e.g. 3 or 1,3,5 or 1-15 (default 1; scan and "
                        "survey: none, the address request alone)."),
         QStringLiteral("STATIONS")},
        {QStringLiteral("timeout"),
         QStringLiteral("How long to wait for a reply, 10-60000 ms (default 300; scan, "
                        "survey and doctor 100)."),
         QStringLiteral("MS")},
        {QStringLiteral("retries"),
         QStringLiteral("How often to send a request again that got no good reply, 0-10 "
                        "(default 1; scan and doctor 0)."),
         QStringLiteral("N")},
        {QStringLiteral("format"),
         QStringLiteral("Rows as an aligned table, CSV or JSON Lines (default: table on a "
                        "terminal, csv otherwise)."),
         QStringLiteral("table|csv|json")},
        {QStringLiteral("trace"),
         QStringLiteral("Every request (>) and reply (<) in hex on stderr, with its time.")},
        {{QStringLiteral("q"), QStringLiteral("quiet")},
         QStringLiteral("Errors alone on stderr: no progress, no summary, no notes (the trace "
                        "stays when asked for).")},
        {{QStringLiteral("h"), QStringLiteral("help")},
         QStringLiteral("This help; with a command, the command's.")},
        {QStringLiteral("version"), QStringLiteral("The version of co2ctl.")},
    };
}

Options scanOptions()
{
    return {
        {QStringLiteral("ports"),
         QStringLiteral("Ports to try, e.g. COM1-COM4,COM7, device paths or network "
                        "addresses (default: -p, else every port of COM1-COM16 whose device is "
                        "present; never the network unless named)."),
         QStringLiteral("LIST")},
        {QStringLiteral("bauds"),
         QStringLiteral("Rates to try (default: -b, else 9600,19200,4800,14400)."),
         QStringLiteral("LIST")},
        {QStringLiteral("all-bauds"),
         QStringLiteral("With --stations, try every rate of a port even after modules "
                        "answered at one (a bus has one rate, so by default the others are "
                        "left out then).")},
    };
}

// Options of scan alone.
Options scanOnlyOptions()
{
    return {
        {QStringLiteral("save"),
         QStringLiteral("Write the port and rate found into comm.set, where the window and "
                        "co2ctl take them from next time; only when the modules found share "
                        "one COM port and one rate.")},
    };
}

Options readOptions()
{
    return {
        {QStringLiteral("interval"),
         QStringLiteral("From the start of one round to the next, 0 for back to back "
                        "(default 1000)."),
         QStringLiteral("MS")},
        {QStringLiteral("count"),
         QStringLiteral("Rounds to read, 0 until interrupted (default 1)."), QStringLiteral("N")},
        {QStringLiteral("reconnect"),
         QStringLiteral("yes (the default): when the port fails (an adapter pulled out), wait "
                        "for the same device to come back, reopen it and go on, with a "
                        "disconnected row per station for each round missed meanwhile. no: end "
                        "at the first failure, exit status 3. A single round (--count 1) "
                        "always ends there."),
         QStringLiteral("yes|no")},
    };
}

QCommandLineOption labelsOption()
{
    return {QStringLiteral("labels"),
            QStringLiteral("A CSV file with the columns station and label (and port, for a floor "
                           "of several buses): each row gets its station's label, in a column "
                           "after the others."),
            QStringLiteral("FILE")};
}

// survey's own options, but --interval, which it shares with read.
Options surveyOptions()
{
    return {
        labelsOption(),
        {QStringLiteral("expect"),
         QStringLiteral("A CSV file with the columns name,min,max: the parameters the bus "
                        "should have and the plausible ranges of its readings; each row gets a "
                        "result, pass or fail with the first reason."),
         QStringLiteral("FILE")},
        {QStringLiteral("report"),
         QStringLiteral("Also write the commissioning report, one HTML page to print and sign, "
                        "to FILE."),
         QStringLiteral("FILE")},
        {QStringLiteral("site"), QStringLiteral("The site, for the report."),
         QStringLiteral("TEXT")},
        {QStringLiteral("operator"), QStringLiteral("Who commissioned the bus, for the report."),
         QStringLiteral("NAME")},
        {QStringLiteral("samples"),
         QStringLiteral("Measurements to read of each module, --interval apart (default 1; "
                        "--interval defaults to 1000): the row has their mean, the report their "
                        "plot and spread."),
         QStringLiteral("N")},
    };
}

Options paramOptions()
{
    return {{QStringLiteral("dry-run"),
             QStringLiteral("set and apply: print what would be written, send nothing.")},
            {QStringLiteral("force"),
             QStringLiteral("set and apply: write a value the module already holds too (by "
                            "default it is left alone, its row saying unchanged).")}};
}

Options monitorOptions()
{
    return {
        {QStringLiteral("config"),
         QStringLiteral("The monitor's configuration (INI): the broker, the metrics endpoint, "
                        "and a [bus.NAME] section per bus."),
         QStringLiteral("FILE")},
        {QStringLiteral("check"),
         QStringLiteral("Read the configuration, say what the monitor would do, and end: exit "
                        "status 0, or 2 with every mistake found.")},
        {QStringLiteral("probe"),
         QStringLiteral("With --check: also connect to the broker and open each bus once, reading "
                        "each station, and say what was reached; nothing is published (exit "
                        "status 1 when a station was silent, 3 when something was not reached).")},
    };
}

// assess's own options, but --labels and --report, which it shares with survey.
Options assessOnlyOptions()
{
    return {
        {QStringLiteral("reference"),
         QStringLiteral("The CO2 of outdoor air, which an empty room aired at night falls to, "
                        "50-1000 ppm (default 420)."),
         QStringLiteral("PPM")},
        {QStringLiteral("days"),
         QStringLiteral("The window: the last N local days of the input, 1-90 (default 7)."),
         QStringLiteral("N")},
        {QStringLiteral("tolerance"),
         QStringLiteral("A baseline within the first of the reference is ok, within the second "
                        "watch, beyond it calibrate (default 50,100; one value: the second is "
                        "twice it)."),
         QStringLiteral("PPM[,PPM]")},
        {QStringLiteral("prometheus"),
         QStringLiteral("Read co2ctl monitor's readings from the Prometheus server at URL "
                        "(http://HOST:9090) instead of files."),
         QStringLiteral("URL")},
    };
}

Options assessOptions()
{
    return Options{
               {QStringLiteral("labels"),
                QStringLiteral("A CSV file with the columns station and label (and port, and "
                               "occupancy: never-empty for a room occupied around the clock)."),
                QStringLiteral("FILE")},
               {QStringLiteral("report"),
                QStringLiteral("Also write the assessment as one HTML page to FILE."),
                QStringLiteral("FILE")},
           }
           + assessOnlyOptions();
}

Options commandOptions(Command command)
{
    switch (command) {
    case Command::Scan:
        return scanOptions() + scanOnlyOptions();
    case Command::Survey:
        return scanOptions() + surveyOptions() + readOptions().mid(0, 1);
    case Command::Read:
        return readOptions() << labelsOption();
    case Command::Monitor:
        return monitorOptions();
    case Command::Assess:
        return assessOptions();
    case Command::Param:
        return paramOptions();
    case Command::Address:
    case Command::Ports:
    case Command::Doctor:
        break;
    }
    return {};
}

std::optional<Command> commandNamed(const QString &name)
{
    for (const Command c : kCommands) {
        if (commandName(c) == name)
            return c;
    }
    return std::nullopt;
}

std::optional<int> wholeNumber(const QString &text, int low, int high)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,10}$"));
    const QString t = text.trimmed();
    if (!digits.match(t).hasMatch())
        return std::nullopt;
    const qint64 v = t.toLongLong();
    if (v < low || v > high)
        return std::nullopt;
    return int(v);
}

CommandLineExit usageError(const QString &message, bool pointToHelp = true)
{
    return {2,
            {},
            pointToHelp
                ? QStringLiteral("co2ctl: %1 (co2ctl --help lists the options)").arg(message)
                : QStringLiteral("co2ctl: %1").arg(message)};
}

// QCommandLineParser's own errors, and the one they get wrong for co2ctl: a negative value
// read as an option.
CommandLineExit parseError(const QCommandLineParser &parser)
{
    for (const QString &name : parser.unknownOptionNames()) {
        if (!name.isEmpty() && (name[0].isDigit() || name[0] == QLatin1Char('.')))
            return usageError(QStringLiteral("a negative VALUE follows --, as in: co2ctl param "
                                             "set offset -- -5"),
                              false);
    }
    QString text = parser.errorText();
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return usageError(text.isEmpty() ? text : text[0].toLower() + text.mid(1));
}

// QCommandLineParser's help with its first line, which names the program as it was
// started (a path, perhaps), made co2ctl's.
QString helpText(const QCommandLineParser &parser, const QString &usage)
{
    QString text = parser.helpText();
    const qsizetype end = text.indexOf(QLatin1Char('\n'));
    return QStringLiteral("Usage: co2ctl %1").arg(usage) + text.mid(end);
}

// Reads the values of the options into the invocation; a usage error when one is wrong.
std::optional<CommandLineExit> readGlobal(const QCommandLineParser &p, Invocation &inv,
                                          bool stdoutIsTerminal)
{
    if (p.isSet(QStringLiteral("port"))) {
        const auto port = parsePortName(p.value(QStringLiteral("port")));
        if (const auto *error = std::get_if<QString>(&port))
            return usageError(QStringLiteral("-p: %1").arg(*error));
        inv.port = std::get<PortName>(port);
    }
    if (p.isSet(QStringLiteral("baud"))) {
        const auto baud = wholeNumber(p.value(QStringLiteral("baud")), 1, 4'000'000);
        if (!baud || !isSupportedBaud(*baud))
            return usageError(QStringLiteral("-b wants 4800, 9600, 14400 or 19200, not \"%1\"")
                                  .arg(p.value(QStringLiteral("baud"))));
        inv.baud = *baud;
    }
    if (p.isSet(QStringLiteral("stations"))) {
        const auto stations = parseNumberList(p.value(QStringLiteral("stations")),
                                              module::kFirstStation, module::kLastStation);
        if (const auto *error = std::get_if<QString>(&stations))
            return usageError(QStringLiteral("-s: %1").arg(*error));
        inv.stations = std::get<QList<int>>(stations);
        inv.stationsGiven = true;
    }
    inv.timeoutMs = defaultTimeoutMs(inv.command);
    if (p.isSet(QStringLiteral("timeout"))) {
        const auto ms = wholeNumber(p.value(QStringLiteral("timeout")), 10, 60'000);
        if (!ms)
            return usageError(QStringLiteral("--timeout wants 10-60000 ms, not \"%1\"")
                                  .arg(p.value(QStringLiteral("timeout"))));
        inv.timeoutMs = *ms;
        inv.timeoutGiven = true;
    }
    inv.retries = defaultRetries(inv.command);
    if (p.isSet(QStringLiteral("retries"))) {
        const auto n = wholeNumber(p.value(QStringLiteral("retries")), 0, 10);
        if (!n)
            return usageError(QStringLiteral("--retries wants 0-10, not \"%1\"")
                                  .arg(p.value(QStringLiteral("retries"))));
        inv.retries = *n;
        inv.retriesGiven = true;
    }
    inv.format = stdoutIsTerminal ? OutputFormat::Table : OutputFormat::Csv;
    if (p.isSet(QStringLiteral("format"))) {
        const QString f = p.value(QStringLiteral("format"));
        if (f == QLatin1String("table"))
            inv.format = OutputFormat::Table;
        else if (f == QLatin1String("csv"))
            inv.format = OutputFormat::Csv;
        else if (f == QLatin1String("json"))
            inv.format = OutputFormat::Json;
        else
            return usageError(
                QStringLiteral("--format wants table, csv or json, not \"%1\"").arg(f));
    }
    inv.trace = p.isSet(QStringLiteral("trace"));
    inv.quiet = p.isSet(QStringLiteral("quiet"));
    return std::nullopt;
}

std::optional<CommandLineExit> readScan(const QCommandLineParser &p, Invocation &inv)
{
    if (p.isSet(QStringLiteral("ports"))) {
        const auto ports = parsePortList(p.value(QStringLiteral("ports")));
        if (const auto *error = std::get_if<QString>(&ports))
            return usageError(QStringLiteral("--ports: %1").arg(*error));
        inv.ports = std::get<QList<PortName>>(ports);
    }
    if (p.isSet(QStringLiteral("bauds"))) {
        const auto bauds = parseBaudList(p.value(QStringLiteral("bauds")));
        if (const auto *error = std::get_if<QString>(&bauds))
            return usageError(QStringLiteral("--bauds: %1").arg(*error));
        inv.bauds = std::get<QList<int>>(bauds);
    }
    inv.allBauds = p.isSet(QStringLiteral("all-bauds"));
    inv.save = inv.command == Command::Scan && p.isSet(QStringLiteral("save"));
    return std::nullopt;
}

std::optional<CommandLineExit> readRead(const QCommandLineParser &p, Invocation &inv)
{
    if (p.isSet(QStringLiteral("interval"))) {
        const auto ms = wholeNumber(p.value(QStringLiteral("interval")), 0, 86'400'000);
        if (!ms)
            return usageError(QStringLiteral("--interval wants 0-86400000 ms, not \"%1\"")
                                  .arg(p.value(QStringLiteral("interval"))));
        inv.intervalMs = *ms;
    }
    if (p.isSet(QStringLiteral("count"))) {
        const auto n = wholeNumber(p.value(QStringLiteral("count")), 0, 2'000'000'000);
        if (!n)
            return usageError(QStringLiteral("--count wants a whole number, 0 for no end, not "
                                             "\"%1\"")
                                  .arg(p.value(QStringLiteral("count"))));
        inv.count = *n;
    }
    if (p.isSet(QStringLiteral("reconnect"))) {
        const QString r = p.value(QStringLiteral("reconnect"));
        if (r == QLatin1String("yes"))
            inv.reconnect = true;
        else if (r == QLatin1String("no"))
            inv.reconnect = false;
        else
            return usageError(QStringLiteral("--reconnect wants yes or no, not \"%1\"").arg(r));
    }
    inv.labelsFile = p.value(QStringLiteral("labels"));
    return std::nullopt;
}

std::optional<CommandLineExit> readMonitor(const QCommandLineParser &p, Invocation &inv)
{
    if (!p.isSet(QStringLiteral("config")) || p.value(QStringLiteral("config")).isEmpty())
        return usageError(QStringLiteral("monitor wants --config FILE"));
    // Each bus's port, rate, stations, time-out and retries are in the file. Taken as well,
    // an option would be passed over in silence while the monitor polls what the file says.
    const std::pair<const char *, const char *> fromTheFile[] = {{"port", "-p"},
                                                                 {"baud", "-b"},
                                                                 {"stations", "-s"},
                                                                 {"timeout", "--timeout"},
                                                                 {"retries", "--retries"}};
    for (const auto &[name, shown] : fromTheFile) {
        if (p.isSet(QLatin1String(name)))
            return usageError(QStringLiteral("monitor takes no %1: each bus's port, rate, "
                                             "stations, time-out and retries are set in its "
                                             "--config file")
                                  .arg(QLatin1String(shown)),
                              false);
    }
    inv.configFile = p.value(QStringLiteral("config"));
    inv.checkOnly = p.isSet(QStringLiteral("check"));
    inv.probe = p.isSet(QStringLiteral("probe"));
    if (inv.probe && !inv.checkOnly)
        return usageError(QStringLiteral("--probe goes with --check"));
    return std::nullopt;
}

// A number of ppm as typed: digits with an optional fraction.
std::optional<double> ppmValue(const QString &text, double low, double high)
{
    static const QRegularExpression number(QStringLiteral("^[0-9]{1,5}(\\.[0-9]{1,3})?$"));
    const QString t = text.trimmed();
    if (!number.match(t).hasMatch())
        return std::nullopt;
    const double v = t.toDouble();
    if (v < low || v > high)
        return std::nullopt;
    return v;
}

std::optional<CommandLineExit> readAssess(const QCommandLineParser &p, const QStringList &files,
                                          Invocation &inv)
{
    // The input is files or Prometheus: no port is opened, so a port's options would be
    // passed over in silence.
    const std::pair<const char *, const char *> portOptions[]
        = {{"port", "-p"},           {"baud", "-b"},           {"stations", "-s"},
           {"timeout", "--timeout"}, {"retries", "--retries"}, {"trace", "--trace"}};
    for (const auto &[name, shown] : portOptions) {
        if (p.isSet(QLatin1String(name)))
            return usageError(QStringLiteral("assess takes no %1: it reads files of readings or "
                                             "Prometheus, and opens no port")
                                  .arg(QLatin1String(shown)),
                              false);
    }
    inv.files = files;
    inv.prometheusUrl = p.value(QStringLiteral("prometheus"));
    inv.labelsFile = p.value(QStringLiteral("labels"));
    inv.reportFile = p.value(QStringLiteral("report"));
    if (p.isSet(QStringLiteral("prometheus"))) {
        const QUrl url(inv.prometheusUrl, QUrl::StrictMode);
        if (!url.isValid() || url.host().isEmpty()
            || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
            return usageError(QStringLiteral("--prometheus wants the server's address, as in "
                                             "http://prometheus.example:9090, not \"%1\"")
                                  .arg(inv.prometheusUrl));
        if (!files.isEmpty())
            return usageError(QStringLiteral("assess reads files or --prometheus, not both"));
    } else if (files.isEmpty()) {
        return usageError(QStringLiteral("assess wants files of readings (co2ctl read's rows, "
                                         "the window's recordings) or --prometheus URL"));
    }
    if (p.isSet(QStringLiteral("reference"))) {
        const auto v = ppmValue(p.value(QStringLiteral("reference")), 50, 1000);
        if (!v)
            return usageError(QStringLiteral("--reference wants 50-1000 ppm, not \"%1\"")
                                  .arg(p.value(QStringLiteral("reference"))));
        inv.reference = *v;
    }
    if (p.isSet(QStringLiteral("days"))) {
        const auto n = wholeNumber(p.value(QStringLiteral("days")), 1, 90);
        if (!n)
            return usageError(QStringLiteral("--days wants 1-90, not \"%1\"")
                                  .arg(p.value(QStringLiteral("days"))));
        inv.days = *n;
    }
    if (p.isSet(QStringLiteral("tolerance"))) {
        const QString text = p.value(QStringLiteral("tolerance"));
        const QStringList parts = text.split(QLatin1Char(','));
        const auto ok = ppmValue(parts.value(0), 1, 5000);
        const auto watch = parts.size() == 2 ? ppmValue(parts[1], 1, 5000)
                           : ok              ? std::optional<double>(2 * *ok)
                                             : std::nullopt;
        if (parts.size() > 2 || !ok || !watch || *watch < *ok)
            return usageError(QStringLiteral("--tolerance wants the ok and the watch limits in "
                                             "ppm, the second not below the first, as in 50,100, "
                                             "not \"%1\"")
                                  .arg(text));
        inv.toleranceOk = *ok;
        inv.toleranceWatch = *watch;
    }
    return std::nullopt;
}

std::optional<CommandLineExit> readSurvey(const QCommandLineParser &p, Invocation &inv)
{
    if (auto error = readScan(p, inv))
        return error;
    inv.labelsFile = p.value(QStringLiteral("labels"));
    inv.expectFile = p.value(QStringLiteral("expect"));
    inv.reportFile = p.value(QStringLiteral("report"));
    inv.site = p.value(QStringLiteral("site"));
    inv.operatorName = p.value(QStringLiteral("operator"));
    if (inv.reportFile.isEmpty()
        && (p.isSet(QStringLiteral("site")) || p.isSet(QStringLiteral("operator"))))
        return usageError(QStringLiteral("--site and --operator go with --report FILE"));
    if (p.isSet(QStringLiteral("samples"))) {
        const auto n = wholeNumber(p.value(QStringLiteral("samples")), 1, 1000);
        if (!n)
            return usageError(QStringLiteral("--samples wants 1-1000, not \"%1\"")
                                  .arg(p.value(QStringLiteral("samples"))));
        inv.samples = *n;
    }
    if (p.isSet(QStringLiteral("interval"))) {
        const auto ms = wholeNumber(p.value(QStringLiteral("interval")), 0, 3'600'000);
        if (!ms)
            return usageError(QStringLiteral("--interval wants 0-3600000 ms, not \"%1\"")
                                  .arg(p.value(QStringLiteral("interval"))));
        inv.intervalMs = *ms;
    }
    return std::nullopt;
}

std::optional<CommandLineExit> readParam(const QCommandLineParser &parser, const QStringList &args,
                                         Invocation &inv)
{
    const QString names = QStringLiteral("coefficient, offset or alarm");
    inv.dryRun = parser.isSet(QStringLiteral("dry-run"));
    inv.force = parser.isSet(QStringLiteral("force"));
    for (const auto &[given, name] : {std::pair{inv.dryRun, "--dry-run"}, {inv.force, "--force"}}) {
        if (given && args.value(0) == QLatin1String("get"))
            return usageError(
                QStringLiteral("%1 goes with param set and param apply").arg(QLatin1String(name)));
    }
    if (args.value(0) == QLatin1String("apply")) {
        if (args.size() != 2)
            return usageError(QStringLiteral("param apply wants one file, as in: co2ctl param "
                                             "apply before.csv"));
        inv.paramApply = true;
        inv.applyFile = args[1];
        return std::nullopt;
    }
    if (args.value(0) == QLatin1String("get")) {
        for (const QString &name : args.mid(1)) {
            const auto p = parameterNamed(name);
            if (!p)
                return usageError(QStringLiteral("param get: \"%1\" is not %2").arg(name, names));
            if (!inv.parameters.contains(*p))
                inv.parameters << *p;
        }
        if (inv.parameters.isEmpty())
            inv.parameters
                = QList<module::Parameter>(module::kParameters.begin(), module::kParameters.end());
        return std::nullopt;
    }
    if (args.value(0) == QLatin1String("set")) {
        if (args.size() != 3)
            return usageError(QStringLiteral("param set wants a parameter and a value, as in: "
                                             "co2ctl param set alarm 800"));
        const auto p = parameterNamed(args[1]);
        if (!p)
            return usageError(QStringLiteral("param set: \"%1\" is not %2").arg(args[1], names));
        inv.paramSet = true;
        inv.parameters = {*p};
        inv.value = args[2];
        return std::nullopt;
    }
    return usageError(
        args.isEmpty() ? QStringLiteral("param wants get, set or apply")
                       : QStringLiteral("param wants get, set or apply, not \"%1\"").arg(args[0]));
}

// The program's help lists the options every command takes; each command's help its own.
QString programHelp()
{
    QCommandLineParser parser;
    parser.setApplicationDescription(programDescription());
    parser.addOptions(globalOptions());
    parser.addPositionalArgument(QStringLiteral("COMMAND"),
                                 ports::portSystem() == ports::PortSystem::Windows
                                     ? QStringLiteral("scan, read, param, address, survey, "
                                                      "ports, doctor or assess; co2ctl COMMAND "
                                                      "--help says more.")
                                     : QStringLiteral("scan, read, param, address, survey, "
                                                      "ports, doctor, monitor or assess; co2ctl "
                                                      "COMMAND --help says more."),
                                 QStringLiteral("COMMAND ..."));
    return helpText(parser, QStringLiteral("[options] COMMAND ...")) + programEpilogue();
}

} // namespace

int defaultTimeoutMs(Command command)
{
    return command == Command::Scan || command == Command::Survey || command == Command::Doctor
               ? 100
               : 300;
}

int defaultRetries(Command command)
{
    return command == Command::Scan || command == Command::Doctor ? 0 : 1;
}

CommandLine parseCommandLine(const QStringList &arguments, bool stdoutIsTerminal,
                             const QString &version)
{
    // First the options before the command, and the command; everything after it is its.
    QCommandLineParser front;
    // Every option is known here, so that a command's option before the command does not
    // hide the command; whether the command takes it is checked below.
    front.addOptions(globalOptions() + scanOptions() + scanOnlyOptions() + readOptions()
                     + surveyOptions() + paramOptions() + monitorOptions() + assessOnlyOptions());
    front.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    if (!front.parse(arguments))
        return parseError(front);
    if (front.isSet(QStringLiteral("version")))
        return CommandLineExit{0, QStringLiteral("co2ctl %1\n").arg(version), {}};
    const QStringList rest = front.positionalArguments();
    if (rest.isEmpty()) {
        if (front.isSet(QStringLiteral("help")))
            return CommandLineExit{0, programHelp(), {}};
        return usageError(QStringLiteral("no command given"));
    }
    const auto command = commandNamed(rest.first());
    if (!command) {
        QStringList names;
        for (const Command c : kCommands)
            names << commandName(c);
        const auto nearest = nearestName(rest.first(), names);
        return usageError(nearest ? QStringLiteral("\"%1\" is not a command: did you mean %2?")
                                        .arg(rest.first(), *nearest)
                                  : QStringLiteral("\"%1\" is not a command").arg(rest.first()));
    }

    // Then the whole line again, without the command's name, with the command's options
    // beside the global ones: those may come before or after it.
    QStringList args = arguments;
    args.removeAt(arguments.size() - rest.size());
    QCommandLineParser parser;
    parser.setApplicationDescription(commandDescription(*command));
    Options global = globalOptions();
    if (*command == Command::Monitor) {
        // Known, so that monitor can refuse them with a word on its file, but not offered.
        for (QCommandLineOption &o : global) {
            const QStringList names = o.names();
            for (const char *fromTheFile : {"port", "baud", "stations", "timeout", "retries"}) {
                if (names.contains(QLatin1String(fromTheFile)))
                    o.setFlags(QCommandLineOption::HiddenFromHelp);
            }
        }
    }
    parser.addOptions(global);
    parser.addOptions(commandOptions(*command));
    if (!parser.parse(args))
        return parseError(parser);
    if (parser.isSet(QStringLiteral("help"))) {
        const QString usage
            = QStringLiteral("[options] %1 %2").arg(commandName(*command), commandSyntax(*command));
        return CommandLineExit{0, helpText(parser, usage.trimmed()), {}};
    }
    if (parser.isSet(QStringLiteral("version")))
        return CommandLineExit{0, QStringLiteral("co2ctl %1\n").arg(version), {}};

    Invocation inv;
    inv.command = *command;
    if (auto error = readGlobal(parser, inv, stdoutIsTerminal))
        return *error;
    const QStringList positional = parser.positionalArguments();
    std::optional<CommandLineExit> error;
    switch (*command) {
    case Command::Scan:
        error = readScan(parser, inv);
        break;
    case Command::Survey:
        error = readSurvey(parser, inv);
        break;
    case Command::Read:
        error = readRead(parser, inv);
        break;
    case Command::Param:
        error = readParam(parser, positional, inv);
        break;
    case Command::Monitor:
        error = readMonitor(parser, inv);
        break;
    case Command::Assess:
        error = readAssess(parser, positional, inv);
        break;
    case Command::Address:
    case Command::Ports:
    case Command::Doctor:
        break;
    }
    if (error)
        return *error;
    if (*command != Command::Param && *command != Command::Assess && !positional.isEmpty())
        return usageError(QStringLiteral("%1 takes no argument \"%2\"")
                              .arg(commandName(*command), positional.first()));
    return inv;
}

} // namespace cli
