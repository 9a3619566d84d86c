#pragma once

// co2ctl's command line, read with QCommandLineParser into what to do:
//
//   co2ctl [-p PORT] [-b BAUD] [-s STATIONS] [--timeout MS] [--retries N]
//          [--format table|csv|json] [--trace] [--quiet] COMMAND ...
//   co2ctl monitor --config FILE [--check [--probe]]
//   co2ctl assess [--reference PPM] [--days N] [--tolerance PPM[,PPM]] [--labels FILE]
//                 [--report FILE.html] FILE... | --prometheus URL
//
// The options before the command may also follow it. A pure function of the arguments:
// the command to run with every value checked and every default filled in, or what to
// print and the exit status (--help, --version, a usage error).

#include "list_syntax.h"
#include "module/registers.h"
#include "output/row_writer.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace cli {

enum class Command { Scan, Read, Param, Address, Survey, Ports, Doctor, Monitor, Assess };

inline constexpr Command kCommands[]
    = {Command::Scan,   Command::Read,  Command::Param,  Command::Address,
       Command::Survey, Command::Ports, Command::Doctor, Command::Monitor, Command::Assess};

struct Invocation
{
    Command command = Command::Read;

    // Where and how; a port and rate not given come from comm.set.
    std::optional<PortName> port;
    std::optional<int> baud;
    QList<int> stations{1};
    bool stationsGiven = false; // scan and survey read only the stations given
    int timeoutMs = 300;
    int retries = 1;
    bool timeoutGiven = false;
    bool retriesGiven = false;
    output::OutputFormat format = output::OutputFormat::Csv;
    bool trace = false;
    bool quiet = false; // no progress, notes or summaries on stderr: errors alone

    // read
    int intervalMs = 1000; // 0: back to back
    int count = 1;         // 0: until interrupted
    bool reconnect = true; // a port that fails is waited for and reopened (more than one round)

    // param
    bool paramSet = false;
    bool paramApply = false;             // apply: the writes of applyFile
    QList<module::Parameter> parameters; // get: which, all three by default; set: the one
    QString value;                       // set: as typed
    QString applyFile;
    bool dryRun = false; // set and apply: say what would be written, send nothing
    bool force = false;  // set and apply: write a value the module already holds as well

    // read and survey: a label for each station, from a CSV file
    QString labelsFile;

    // survey
    QString expectFile;   // the values the rows should have: each row gets a result
    QString reportFile;   // the commissioning report (HTML), beside the rows
    QString site;         // for the report
    QString operatorName; // for the report
    int samples = 1;      // measurements a module, --interval apart

    // scan and survey; not given: -p (or every port present) and -b (or every rate)
    std::optional<QList<PortName>> ports;
    std::optional<QList<int>> bauds;
    // A scan with stations stops at a port's first rate that modules answered at (a bus has
    // one rate); all the rates anyway with this.
    bool allBauds = false;
    bool save = false; // scan: the port and rate found go into comm.set

    // monitor
    QString configFile;
    bool checkOnly = false; // --check: read the configuration, say what it would do, end
    bool probe = false; // --check --probe: and what it reaches (broker, buses), publishing nothing

    // assess (with labelsFile and reportFile above)
    QStringList files;       // files of reading rows
    QString prometheusUrl;   // or the monitor's series through Prometheus
    double reference = 420;  // outdoor air, ppm
    int days = 7;            // the window, local days
    double toleranceOk = 50; // |deviation| up to this: ok; up to toleranceWatch: watch
    double toleranceWatch = 100;
};

// What to print instead of running a command, and the exit status.
struct CommandLineExit
{
    int status = 0;
    QString out; // on stdout (--help, --version)
    QString err; // on stderr, one line (a usage error)
};

using CommandLine = std::variant<Invocation, CommandLineExit>;

// arguments[0] is the program. stdoutIsTerminal picks the default format (table for
// people, CSV for pipes and files); version is what --version prints after "co2ctl ".
CommandLine parseCommandLine(const QStringList &arguments, bool stdoutIsTerminal,
                             const QString &version);

// The default time-out and retries of a command when the command line gives none.
int defaultTimeoutMs(Command command);
int defaultRetries(Command command);

// The rates a scan tries when none are given, the commonest first.
inline const QList<int> kScanBauds{9600, 19200, 4800, 14400};

} // namespace cli
