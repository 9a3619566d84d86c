/*
 * Feeds co2ctl command lines, written as plain strings, to the parser and compares what comes
 * back; the tests look only at the returned values and do not run a command. The parser's result
 * is a variant: an Invocation when there is a command to run, or a CommandLineExit with a status,
 * a text for stdout and one for stderr. Lines that must be accepted go through a helper that
 * unwraps the Invocation, while usage errors, help and version unwrap the exit instead. A slot
 * ending in _data fills a table, and Qt Test runs the slot of the same name once for each row, so
 * column names and types must match the QFETCH lines. The Windows help test skips the parser and
 * reads the help texts directly.
 */
#include "command_line.h"
#include "help_text.h"

#include <QTest>

using namespace cli;
using namespace output;

namespace {

// Cuts the line at each single space, with no quoting as a shell has: a value with a space in it
// cannot be written here, and two spaces in a row would give an empty argument. `terminal` tells
// the parser whether a person is reading the output, which decides the default format.
CommandLine parse(const QString &line, bool terminal = false)
{
    // The program's own name comes first, as in argv, so the words of the line start at index 1.
    QStringList args{QStringLiteral("co2ctl")};
    // Splitting an empty string gives a list of one empty string, not an empty list. Without this
    // test the "no command" row would pass an empty argument instead of none.
    if (!line.isEmpty())
        args += line.split(QLatin1Char(' '));
    // The version is handed in, so the test of --version can compare with a fixed text.
    return parseCommandLine(args, terminal, QStringLiteral("1.2.3"));
}

// For lines that must be accepted. If the parser refuses one, std::get throws
// std::bad_variant_access, which does not say why, so the parser's own message is printed first.
Invocation invocation(const QString &line, bool terminal = false)
{
    const CommandLine parsed = parse(line, terminal);
    if (const auto *exit = std::get_if<CommandLineExit>(&parsed))
        qWarning("%s: %s", qPrintable(line), qPrintable(exit->err));
    return std::get<Invocation>(parsed);
}

} // namespace

// co2ctl's command line: the defaults every command gets, the values it checks, and what
// it prints instead of running (help, version, usage errors, exit status 2).
class tst_cli_command_line : public QObject
{
    Q_OBJECT

private slots:
    // The time-out, retries and stations each command starts from.
    void defaults_data()
    {
        // The default time-out and retries depend on the command: scan, survey and doctor wait 100
        // ms rather than 300, and of these only survey tries again.
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<int>("retries");
        QTest::newRow("read") << "read" << 300 << 1;
        QTest::newRow("param get") << "param get" << 300 << 1;
        QTest::newRow("address") << "address" << 300 << 1;
        QTest::newRow("scan") << "scan" << 100 << 0;
        QTest::newRow("survey") << "survey" << 100 << 1;
        QTest::newRow("doctor") << "doctor" << 100 << 0;
        QTest::newRow("ports") << "ports" << 300 << 1;
        // Values given replace the command's own defaults, here scan's 100 and 0, although they
        // come before the word that names the command.
        QTest::newRow("given") << "--timeout 50 --retries 3 scan" << 50 << 3;
        QTest::newRow("given after the command") << "read --timeout 1000 --retries 0" << 1000 << 0;
    }
    // The station list and the unset options are checked on each row, the "given" rows too: a
    // time-out or a retry count must not disturb them.
    void defaults()
    {
        QFETCH(QString, line);
        QFETCH(int, timeoutMs);
        QFETCH(int, retries);
        const Invocation inv = invocation(line);
        QCOMPARE(inv.timeoutMs, timeoutMs);
        QCOMPARE(inv.retries, retries);
        QCOMPARE(inv.stations, QList<int>{1});
        // These four stay empty rather than holding a default, so that a command can tell "not
        // given" from a value somebody typed.
        QVERIFY(!inv.port && !inv.baud && !inv.ports && !inv.bauds);
    }

    // One line that sets many options at once, then the same command bare, so that each field is
    // seen both given and at its default.
    void values()
    {
        // Options stand on both sides of the command. The station list mixes a single number with
        // a range: 1,3-4 becomes 1, 3, 4. Zero is accepted for both --interval and --count.
        const Invocation read = invocation(
            "-p COM5 -b 19200 -s 1,3-4 --format json --trace read --interval 0 --count 0");
        QCOMPARE(read.command, Command::Read);
        QCOMPARE(*read.port, PortName::com(5));
        QCOMPARE(*read.baud, 19200);
        // The extra parentheses are needed: the preprocessor does not see braces as grouping, and
        // would take the commas in the list as separating arguments of QCOMPARE.
        QCOMPARE(read.stations, (QList<int>{1, 3, 4}));
        // The list alone cannot show whether stations were asked for, as "-s 1" and no -s both
        // give {1}. This flag tells them apart.
        QVERIFY(read.stationsGiven);
        QCOMPARE(read.format, OutputFormat::Json);
        QVERIFY(read.trace);
        QCOMPARE(read.intervalMs, 0);
        QCOMPARE(read.count, 0);

        const Invocation plain = invocation("read");
        QCOMPARE(plain.intervalMs, 1000);
        QCOMPARE(plain.count, 1);
        QVERIFY(!plain.stationsGiven);
        QVERIFY(plain.reconnect);
        QVERIFY(!plain.quiet);

        // Reconnecting is on by default, so only "no" changes anything; "yes" is accepted and
        // spells out the default.
        QVERIFY(!invocation("read --count 0 --reconnect no").reconnect);
        QVERIFY(invocation("--reconnect yes read").reconnect);
        QVERIFY(invocation("-q read").quiet);
        QVERIFY(invocation("scan --quiet").quiet);
        QCOMPARE(invocation("ports").command, Command::Ports);
        const Invocation doctor = invocation("doctor -p COM3 -b 19200");
        QCOMPARE(doctor.command, Command::Doctor);
        QCOMPARE(*doctor.port, PortName::com(3));
        QCOMPARE(*doctor.baud, 19200);

        // A range of ports is spelled out port by port, and a device path may stand in the same
        // list: COM1-COM2,/dev/ttyACM0 gives three entries.
        const Invocation scan
            = invocation("scan --ports COM1-COM2,/dev/ttyACM0 --bauds 9600,4800 --stations 1-3");
        QCOMPARE(*scan.ports,
                 (QList{PortName::com(1), PortName::com(2), PortName::device("/dev/ttyACM0")}));
        // The rates keep the order they were typed in, 9600 before 4800; sorting them would break
        // this comparison.
        QCOMPARE(*scan.bauds, (QList<int>{9600, 4800}));
        QCOMPARE(scan.stations, (QList<int>{1, 2, 3}));
        QCOMPARE(invocation("--port /dev/serial/by-id/usb-x read").port->path,
                 QStringLiteral("/dev/serial/by-id/usb-x"));
    }

    // Table for people at a terminal, CSV for pipes and files, unless --format says.
    void formats()
    {
        QCOMPARE(invocation("read", true).format, OutputFormat::Table);
        QCOMPARE(invocation("read", false).format, OutputFormat::Csv);
        // The crossed cases: each format asked for is the opposite of what the terminal flag would
        // choose, so a --format that was ignored would fail here.
        QCOMPARE(invocation("--format csv read", true).format, OutputFormat::Csv);
        QCOMPARE(invocation("--format table read", false).format, OutputFormat::Table);
    }

    // The value column holds text, not a number: the parser hands it on as typed, and "1.0250"
    // must keep its last zero. For get it is empty.
    void param_data()
    {
        using P = module::Parameter;
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("set");
        QTest::addColumn<QList<module::Parameter>>("parameters");
        QTest::addColumn<QString>("value");
        // Naming no parameter means all three, in this order.
        QTest::newRow("get all") << "param get" << false
                                 << QList{P::Coefficient, P::Offset, P::Alarm} << "";
        // A name given twice counts once, at the place it was first named: alarm, coefficient,
        // alarm gives alarm, coefficient.
        QTest::newRow("get some, each once") << "param get alarm coefficient alarm" << false
                                             << QList{P::Alarm, P::Coefficient} << "";
        QTest::newRow("set") << "param set coefficient 1.0250" << true << QList{P::Coefficient}
                             << "1.0250";
        // "--" ends the options, so the -5 after it is taken as the value. Without it the line is
        // refused, as a row of usageErrors_data shows.
        QTest::newRow("set a negative value after --")
            << "-s 2 param set offset -- -5" << true << QList{P::Offset} << "-5";
        QTest::newRow("set, options after")
            << "param set alarm 800 -p COM2" << true << QList{P::Alarm} << "800";
    }
    // --check alone sets checkOnly, while --probe needs --check beside it. The file's name is
    // compared as text, just as it was typed.
    void monitor()
    {
        const Invocation run = invocation(QStringLiteral("monitor --config /etc/co2tool/m.ini"));
        QCOMPARE(run.command, Command::Monitor);
        QCOMPARE(run.configFile, QStringLiteral("/etc/co2tool/m.ini"));
        QVERIFY(!run.checkOnly);
        QVERIFY(invocation(QStringLiteral("--check monitor --config m.ini")).checkOnly);
        const Invocation probe
            = invocation(QStringLiteral("monitor --config m.ini --check --probe"));
        QVERIFY(probe.checkOnly && probe.probe);
    }

    // assess: the files or the server, the window and the limits, defaults filled in.
    void assess_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<double>("reference");
        QTest::addColumn<int>("days");
        QTest::addColumn<double>("ok");
        QTest::addColumn<double>("watch");
        // With no options the reference is 420, the window 7 days and the limits 50 and 100.
        QTest::newRow("defaults") << "assess a.csv b.csv" << QStringList{"a.csv", "b.csv"} << 420.0
                                  << 7 << 50.0 << 100.0;
        QTest::newRow("given") << "--days 14 assess --reference 415.5 --tolerance 30,60 a.csv"
                               << QStringList{"a.csv"} << 415.5 << 14 << 30.0 << 60.0;
        // A single number N stands for the pair N and 2N: 40 gives 40 and 80.
        QTest::newRow("one tolerance: watch twice it")
            << "assess --tolerance 40 a.csv" << QStringList{"a.csv"} << 420.0 << 7 << 40.0 << 80.0;
        // A server takes the place of the files, so the file list is empty and the line is still
        // accepted.
        QTest::newRow("Prometheus") << "assess --prometheus http://127.0.0.1:9090/prom/"
                                    << QStringList{} << 420.0 << 7 << 50.0 << 100.0;
    }
    void assess()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, files);
        QFETCH(double, reference);
        QFETCH(int, days);
        QFETCH(double, ok);
        QFETCH(double, watch);
        const Invocation inv = invocation(line);
        QCOMPARE(inv.command, Command::Assess);
        QCOMPARE(inv.files, files);
        // QCOMPARE compares doubles with a small relative tolerance, so a value such as 415.5 need
        // not match to the last bit.
        QCOMPARE(inv.reference, reference);
        QCOMPARE(inv.days, days);
        QCOMPARE(inv.toleranceOk, ok);
        QCOMPARE(inv.toleranceWatch, watch);
        // Readings come either from files or from a server. Each row gives exactly one of them, so
        // the address must be empty just when there are files.
        QCOMPARE(inv.prometheusUrl.isEmpty(), !files.isEmpty());
    }

    void param()
    {
        QFETCH(QString, line);
        QFETCH(bool, set);
        QFETCH(QList<module::Parameter>, parameters);
        QFETCH(QString, value);
        const Invocation inv = invocation(line);
        QCOMPARE(inv.command, Command::Param);
        QCOMPARE(inv.paramSet, set);
        // Comparing lists checks the order as well as the members, which is what the "get some,
        // each once" row relies on.
        QCOMPARE(inv.parameters, parameters);
        QCOMPARE(inv.value, value);
    }

    // Refused with exit status 2 and one line on stderr saying what is wrong.
    void usageErrors_data()
    {
        // `says` is a piece of the message, searched for anywhere in it. Several rows stop short
        // of the end, which leaves the rest of the sentence free to change.
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("says");
        QTest::newRow("no command") << ""
                                    << "no command given";
        QTest::newRow("unknown command, near one")
            << "reed"
            << "\"reed\" is not a command: did you mean read?";
        QTest::newRow("a command begun") << "surv"
                                         << "\"surv\" is not a command: did you mean survey?";
        QTest::newRow("a command in capitals") << "SCAN"
                                               << "\"SCAN\" is not a command: did you mean scan?";
        // Nothing is close enough to suggest, so the message goes on with a parenthesis where the
        // rows above have "did you mean".
        QTest::newRow("unknown command, near none") << "calibrate"
                                                    << "\"calibrate\" is not a command (";
        // A range written backwards is refused, not quietly turned round, and the message shows
        // the corrected form: 5-2 becomes 2-5.
        QTest::newRow("stations backwards")
            << "-s 5-2 read"
            << "-s: the range \"5-2\" runs backwards, from 5 down to 2: write it 2-5";
        QTest::newRow("ports backwards")
            << "scan --ports COM4-COM2"
            << "--ports: the range \"COM4-COM2\" runs backwards, from COM4 down to COM2: write "
               "it COM2-COM4";
        QTest::newRow("save is scan's") << "survey --save"
                                        << "unknown option 'save'";
        QTest::newRow("unknown option") << "read --bogus"
                                        << "unknown option 'bogus'";
        // --count is an option that read knows. Each command accepts its own options only, so for
        // scan it is as unknown as a made-up one.
        QTest::newRow("another command's option") << "scan --count 5"
                                                  << "unknown option 'count'";
        QTest::newRow("rate not spoken") << "-b 38400 read"
                                         << "-b wants 4800, 9600, 14400 or 19200";
        QTest::newRow("COM17") << "-p COM17 read"
                               << "-p: there is no COM17 (COM1-COM16)";
        QTest::newRow("an address mistyped") << "-p rtu+tcp//127.0.0.1:35020 read"
                                             << "no '://' after 'rtu+tcp'; a network port is "
                                                "tcp://HOST[:PORT]";
        QTest::newRow("station 0") << "-s 0 read"
                                   << "-s: \"0\" lies outside 1-247";
        // The range is quoted whole, as typed, although only its upper end lies outside.
        QTest::newRow("station 248") << "-s 1-248 read"
                                     << "-s: \"1-248\" lies outside 1-247";
        QTest::newRow("time-out under 10 ms") << "--timeout 5 read"
                                              << "--timeout wants 10-60000 ms";
        QTest::newRow("retries") << "--retries 11 read"
                                 << "--retries wants 0-10";
        QTest::newRow("format") << "--format xml read"
                                << "--format wants table, csv or json";
        // After an option that wants a value, -1 is taken as that value and refused for what it
        // is. A bare -5 after "param set offset" is treated differently, see below.
        QTest::newRow("count") << "read --count -1"
                               << "--count wants a whole number";
        QTest::newRow("interval") << "read --interval 1.5"
                                  << "--interval wants 0-86400000 ms";
        // One bad entry refuses the whole list, and the message names that entry, 1200, not the
        // good 9600 before it.
        QTest::newRow("bauds") << "scan --bauds 9600,1200"
                               << "--bauds: \"1200\" is not one of";
        QTest::newRow("ports") << "scan --ports COM1-COM20"
                               << "--ports: \"COM1-COM20\" lies outside";
        QTest::newRow("argument") << "read now"
                                  << "read takes no argument \"now\"";
        QTest::newRow("reconnect") << "read --reconnect maybe"
                                   << "--reconnect wants yes or no, not \"maybe\"";
        QTest::newRow("reconnect elsewhere") << "scan --reconnect no"
                                             << "unknown option 'reconnect'";
        QTest::newRow("ports argument") << "ports COM5"
                                        << "ports takes no argument \"COM5\"";
        QTest::newRow("doctor argument") << "doctor COM5"
                                         << "doctor takes no argument \"COM5\"";
        QTest::newRow("param alone") << "param"
                                     << "param wants get, set or apply";
        QTest::newRow("param what") << "param show"
                                    << "param wants get, set or apply, not \"show\"";
        QTest::newRow("get unknown") << "param get gain"
                                     << "param get: \"gain\" is not";
        QTest::newRow("set no value") << "param set alarm"
                                      << "param set wants a parameter and a value";
        QTest::newRow("set unknown") << "param set gain 2"
                                     << "param set: \"gain\" is not";
        // The -5 begins with a dash like an option, so the message points to "--" as the way to
        // write it.
        QTest::newRow("negative value without --") << "param set offset -5"
                                                   << "a negative VALUE follows --";
        QTest::newRow("apply without a file") << "param apply"
                                              << "param apply wants one file";
        // param has this option, so the answer is not "unknown option" but which of its actions
        // take it. --force is handled the same way.
        QTest::newRow("dry run of get") << "param get --dry-run"
                                        << "--dry-run goes with param set and param apply";
        QTest::newRow("force of get") << "param get --force"
                                      << "--force goes with param set and param apply";
        QTest::newRow("samples") << "survey --samples 0"
                                 << "--samples wants 1-1000, not \"0\"";
        QTest::newRow("site without a report") << "survey --site Hall"
                                               << "--site and --operator go with --report";
        QTest::newRow("labels elsewhere") << "scan --labels rooms.csv"
                                          << "unknown option 'labels'";
        QTest::newRow("report of a read") << "read --report r.html"
                                          << "unknown option 'report'";
        // --check does not excuse the missing file: the file is what there is to check.
        QTest::newRow("monitor without its file") << "monitor --check"
                                                  << "monitor wants --config FILE";
        QTest::newRow("monitor's option elsewhere") << "read --config m.ini"
                                                    << "unknown option 'config'";
        QTest::newRow("a probe without --check") << "monitor --config m.ini --probe"
                                                 << "--probe goes with --check";
        // -p is a general option that other commands accept, so monitor has to refuse it by name.
        // The same goes for --timeout here and for -s with assess.
        QTest::newRow("monitor with a port") << "-p COM5 monitor --config m.ini"
                                             << "monitor takes no -p: each bus's port, rate";
        QTest::newRow("monitor with a time-out") << "monitor --config m.ini --timeout 500"
                                                 << "monitor takes no --timeout";
        QTest::newRow("assess without input") << "assess --days 3"
                                              << "assess wants files of readings";
        QTest::newRow("assess with stations") << "-s 1-3 assess a.csv"
                                              << "assess takes no -s";
        QTest::newRow("a reference out of range") << "assess --reference 2000 a.csv"
                                                  << "--reference wants 50-1000 ppm";
        QTest::newRow("a tolerance of words") << "assess --tolerance small a.csv"
                                              << "--tolerance wants the ok and the watch";
        QTest::newRow("three tolerances") << "assess --tolerance 10,20,30 a.csv"
                                          << "--tolerance wants the ok and the watch";
        QTest::newRow("Prometheus without a scheme") << "assess --prometheus prometheus:9090"
                                                     << "--prometheus wants the server's address";
        QTest::newRow("assess's option elsewhere") << "read --days 3"
                                                   << "unknown option 'days'";
    }
    // The floor's files and the report's facts, taken as given; the files are read by
    // the command, before it sends anything.
    void floorOptions()
    {
        const Invocation survey
            = invocation("survey --labels rooms.csv --expect expect.csv --report r.html --site "
                         "Hall --operator Ann --samples 10 --interval 500");
        QCOMPARE(survey.labelsFile, QStringLiteral("rooms.csv"));
        QCOMPARE(survey.expectFile, QStringLiteral("expect.csv"));
        QCOMPARE(survey.reportFile, QStringLiteral("r.html"));
        QCOMPARE(survey.site, QStringLiteral("Hall"));
        QCOMPARE(survey.operatorName, QStringLiteral("Ann"));
        QCOMPARE(survey.samples, 10);
        QCOMPARE(survey.intervalMs, 500);
        // --labels belongs to read as well as to survey; for scan it is unknown, as
        // usageErrors_data checks.
        QCOMPARE(invocation("--labels rooms.csv read").labelsFile, QStringLiteral("rooms.csv"));

        const Invocation apply = invocation("-p COM5 param apply before.csv --dry-run");
        // apply and set are separate actions of param: exactly one of the two flags is set, here
        // and in the set line below.
        QVERIFY(apply.paramApply && apply.dryRun && !apply.paramSet && !apply.force);
        QVERIFY(invocation("--force param apply before.csv").force);
        QCOMPARE(apply.applyFile, QStringLiteral("before.csv"));
        const Invocation set = invocation("-s 1-15 param set alarm 800");
        QVERIFY(set.paramSet && !set.dryRun);
        // 1-15 includes both ends, hence 15 stations. A set may address many stations in one run.
        QCOMPARE(set.stations.size(), 15);
    }

    // The checks that hold for every refusal, whatever its wording; only the text in `says`
    // differs from row to row.
    void usageErrors()
    {
        QFETCH(QString, line);
        QFETCH(QString, says);
        const CommandLine parsed = parse(line);
        // This must come before std::get: QVERIFY leaves the function on failure, whereas std::get
        // on an accepted line would throw.
        QVERIFY(std::holds_alternative<CommandLineExit>(parsed));
        const CommandLineExit exit = std::get<CommandLineExit>(parsed);
        QCOMPARE(exit.status, 2);
        // Nothing may go to stdout, or a program reading co2ctl's output through a pipe would take
        // the error for data.
        QVERIFY(exit.out.isEmpty());
        QVERIFY2(exit.err.startsWith(QLatin1String("co2ctl: ")), qPrintable(exit.err));
        QVERIFY2(exit.err.contains(says), qPrintable(exit.err));
        // The text has no line break at all, not even at its end.
        QVERIFY(!exit.err.contains(QLatin1Char('\n')));
    }

    // --all-bauds for scan and survey, --save for scan alone.
    void scanFlags_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("allBauds");
        QTest::addColumn<bool>("save");
        QTest::newRow("neither") << "scan" << false << false;
        QTest::newRow("scan both") << "scan --stations 1-5 --all-bauds --save" << true << true;
        // A command's own option may also come before the command, so the parser cannot judge it
        // until it knows which command was meant.
        QTest::newRow("before the command") << "--save scan" << false << true;
        QTest::newRow("survey") << "survey --all-bauds" << true << false;
    }
    void scanFlags()
    {
        QFETCH(QString, line);
        QFETCH(bool, allBauds);
        QFETCH(bool, save);
        const Invocation inv = invocation(line);
        QCOMPARE(inv.allBauds, allBauds);
        QCOMPARE(inv.save, save);
    }

    void helpAndVersion()
    {
        // Throws if the line was accepted as a command to run, so each use also checks that help
        // or version stopped the parse.
        const auto exitOf
            = [](const QString &line) { return std::get<CommandLineExit>(parse(line)); };
        const CommandLineExit help = exitOf("--help");
        QCOMPARE(help.status, 0);
        // The line break is part of the comparison here and below, which pins the whole usage
        // line: an extra word at its end would fail.
        QVERIFY(help.out.startsWith(QLatin1String("Usage: co2ctl [options] COMMAND ...\n")));
        for (const char *word : {"scan", "read", "param", "address", "survey", "ports", "doctor",
                                 "Examples:", "Exit status:", "--timeout", "--trace", "--quiet"})
            QVERIFY2(help.out.contains(QLatin1String(word)), word);
        QVERIFY(!help.out.contains(QLatin1String("--interval <MS>"))); // read's own option

        const CommandLineExit readHelp = exitOf("read --help");
        QCOMPARE(readHelp.status, 0);
        QVERIFY(readHelp.out.startsWith(QLatin1String(
            "Usage: co2ctl [options] read [--interval MS] [--count N] [--reconnect yes|no] "
            "[--labels FILE]\n")));
        QVERIFY(readHelp.out.contains(QLatin1String("--interval <MS>")));
        QVERIFY(readHelp.out.contains(QLatin1String("--reconnect <yes|no>")));
        QVERIFY(readHelp.out.contains(QLatin1String("waits for the same device")));
        QVERIFY(exitOf("ports --help")
                    .out.startsWith(QLatin1String("Usage: co2ctl [options] ports\n")));
        QVERIFY(exitOf("doctor --help")
                    .out.startsWith(QLatin1String("Usage: co2ctl [options] doctor [-p PORT]\n")));
        // The order of --help and the command does not matter.
        QCOMPARE(exitOf("--help param").out, exitOf("param --help").out);
        // monitor's help offers --probe, and none of the options it refuses (its file sets
        // each bus's port, rate, stations, time-out and retries).
        const QString monitorHelp = exitOf("monitor --help").out;
        QVERIFY2(monitorHelp.startsWith(QLatin1String(
                     "Usage: co2ctl [options] monitor --config FILE [--check [--probe]]\n")),
                 qPrintable(monitorHelp));
        QVERIFY(monitorHelp.contains(QLatin1String("--probe")));
        // Keeps what follows the first "Options:", so that the text above the list may still
        // mention a refused option.
        const QString monitorOptions = monitorHelp.section(QStringLiteral("Options:"), 1);
        // section() gives an empty string if the heading is not found, and the loop below would
        // then pass without having looked at anything.
        QVERIFY(!monitorOptions.isEmpty());
        for (const char *refused : {"--port", "--baud", "--stations", "--timeout", "--retries"})
            QVERIFY2(!monitorOptions.contains(QLatin1String(refused)), refused);

        QCOMPARE(exitOf("--version").out, QStringLiteral("co2ctl 1.2.3\n"));
        QCOMPARE(exitOf("--version").status, 0);
    }

    // What a Windows user reads: nothing of Linux's paths, signals, groups, programs or the
    // monitor that the Windows build lacks, and ^ to continue a command line.
    void windowsHelp_data()
    {
        // The system is an argument of the help functions, not fixed at build time, so the Windows
        // texts can be checked on any platform.
        QTest::addColumn<QString>("text");
        const auto windows = ports::PortSystem::Windows;
        QTest::newRow("program") << programDescription(windows) + programEpilogue(windows);
        for (const Command c : {Command::Scan, Command::Read, Command::Param, Command::Address,
                                Command::Survey, Command::Ports, Command::Doctor})
            QTest::newRow(qPrintable(commandName(c))) << commandDescription(c, windows);
    }
    void windowsHelp()
    {
        QFETCH(QString, text);
        // The search heeds case and finds parts of words too: "monitors" would fail for "monitor".
        for (const char *linuxWord : {"/dev/", "ttyUSB", "by-id", "SIGTERM", "SIGHUP", "dialout",
                                  "brltty", "monitor", "/etc/", "sudo"})
            QVERIFY2(!text.contains(QLatin1String(linuxWord)), linuxWord);
        // A backslash at the end of a line continues it in a Unix shell but not at the Windows
        // prompt. Only the end is checked, so one inside a Windows path is allowed.
        for (const QString &line : text.split(QLatin1Char('\n')))
            QVERIFY2(!line.endsWith(QLatin1Char('\\')), qPrintable(line));
    }
};

// Runs the tests under a QCoreApplication, so they need no display. The .moc file is included
// after it because the class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_cli_command_line)
#include "tst_cli_command_line.moc"
