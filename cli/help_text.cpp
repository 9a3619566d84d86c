/*
 * Builds the help of the command line from fixed strings, with no state and no input but the
 * command and the port system. Two functions word the program as a whole and three word a single
 * command; the wording that differs between Windows and the rest is chosen at run time, so either
 * variant can be produced in any build. Line breaks are written into the strings, which are joined
 * by concatenation or by one arg() call. Some facts, exit statuses above all, stand in several of
 * these texts and have to agree.
 */
#include "help_text.h"

namespace cli {

// Returns the command list in pieces: the commands both systems share, then ports, doctor and,
// outside Windows, monitor, then assess and a closing line on lists. Each piece but the last ends
// in a line break, so they need no separators. Descriptions start in column 12; a name longer than
// seven letters would leave less than the two blanks now kept before that column. The percent sign
// in the humidity unit is harmless, since none of this text goes through arg().
QString programDescription(ports::PortSystem system)
{
    // The commands both builds have, then the ones that differ: on Windows COM names,
    // Windows' own checks and no monitor.
    const QString commands = QStringLiteral(
        "The CO2 sensor module (Modbus RTU) from the command line: find which port, rate and\n"
        "station a module answers on, read and log its measurements, read and set its\n"
        "calibration parameters, and survey a bus for the commissioning record. Rows go to\n"
        "stdout (--format), errors and summaries to stderr, one line each.\n"
        "\n"
        "Commands:\n"
        "  scan     [--ports LIST] [--bauds LIST] [--stations LIST] [--all-bauds]\n"
        "           [--save]\n"
        "           find modules: the address request on every port and rate, and a read at\n"
        "           each listed station (for a bus with several modules); --save keeps the\n"
        "           port and rate found in comm.set\n"
        "  read     [--interval MS] [--count N] [--reconnect yes|no] [--labels FILE]\n"
        "           CO2 (ppm), temperature (°C), humidity (%Rh), illuminance (Lux) of each\n"
        "           station, round after round; a port that fails is waited for, and the read\n"
        "           goes on when it is back\n"
        "  param    get [coefficient|offset|alarm ...]\n"
        "  param    set [--dry-run] [--force] coefficient|offset|alarm VALUE\n"
        "  param    apply [--dry-run] [--force] FILE\n"
        "           read the calibration parameters; write one to each station of -s, or\n"
        "           each line of a file (param get's rows), checking the echo and reading it\n"
        "           back (the value before beside it); a value the module holds already is\n"
        "           left alone\n"
        "  address  the station of the module on the line, whatever it is\n"
        "  survey   [--ports LIST] [--bauds LIST] [--stations LIST] [--all-bauds]\n"
        "           [--labels FILE] [--expect FILE] [--samples N] [--interval MS]\n"
        "           [--report FILE.html] [--site TEXT] [--operator NAME]\n"
        "           scan, then each module's parameters and measurements: the record of a\n"
        "           commissioning, with each room's label, a pass or fail against what the\n"
        "           bus should show, and a report to print and sign\n");
    // This follows the commands that differ by system, so it cannot be part of the first string.
    // Its second line break leaves the blank line between the command list and the closing
    // sentence.
    const QString assess = QStringLiteral(
        "  assess   [--reference PPM] [--days N] [--tolerance PPM[,PPM]] [--labels FILE]\n"
        "           [--report FILE.html] FILE... | --prometheus URL\n"
        "           from a week of readings (read's rows, the window's recordings, or the\n"
        "           building's series in Prometheus): which sensor has drifted and needs\n"
        "           calibrating, and how often each room changes its air\n"
        "\n");
    if (system == ports::PortSystem::Windows) {
        const QString windowsCommands = QStringLiteral(
            "  ports    every COM port Windows has and each COMn of the window: adapter, USB\n"
            "           vendor and product, serial number, whether Windows lists it now, and\n"
            "           which of the window's COM1-COM16 reaches a port above COM16\n"
            "  doctor   when nothing answers: checks the port of -p, whether Windows has it, the\n"
            "           FTDI latency timer, an echoing adapter or serial server and whether a\n"
            "           module answers at any rate; each line says what to do\n");
        return commands + windowsCommands + assess
               + QStringLiteral(
                   "LISTs and STATIONS are items and ranges: 1,3,5 or 1-15 or COM1-COM4,COM20.");
    }
    // Monitor stands in this list alone, although Command::Monitor has a name, a syntax and a
    // description on both systems.
    const QString linuxCommands = QStringLiteral(
        "  ports    every serial port of the system and each COMn: device, stable by-id name,\n"
        "           adapter, serial number, and whether it can be opened now\n"
        "  doctor   when nothing answers: checks the port of -p, the permission to open it,\n"
        "           other programs on it, brltty, the FTDI latency timer, an echoing adapter\n"
        "           or serial server and whether a module answers at any rate; each line\n"
        "           says what to do\n"
        "  monitor  --config FILE [--check [--probe]]\n"
        "           poll every bus of a building side by side, publish each reading to an\n"
        "           MQTT broker (with Home Assistant discovery) and serve Prometheus metrics,\n"
        "           until SIGTERM or Ctrl-C; SIGHUP reads the configuration again\n");
    return commands + linuxCommands + assess
           + QStringLiteral(
               "LISTs and STATIONS are items and ranges: 1,3,5 or 1-15 or COM1-COM4,/dev/ttyUSB0.");
}

// Returns the examples and the rules that apply across commands: the saved port, the hint after a
// failure, network addresses and the exit statuses. It starts and ends with a line break on both
// systems. The exit statuses gather what commandDescription says for each command, so a status
// changed there has to be changed here as well.
QString programEpilogue(ports::PortSystem system)
{
    // Picks the four texts for the markers below. One arg() call fills them all, so a percent sign
    // and digit inside an inserted text would not be taken for a marker. %2 occurs twice, directly
    // before a line break, because a shell continues a line only when the mark is the last
    // character on it. %3 brings its own line breaks and is empty on Windows, so no gap is left
    // there. %4 finishes the sentence that begins "2 a" and ends the text.
    const bool windows = system == ports::PortSystem::Windows;
    // The numbers in an example belong together: 1440 rounds of 60000 ms make 86400000 ms, the day
    // its caption promises. The network examples use addresses from a block reserved for
    // documentation, so a pasted line reaches nobody's device. The offset of -20 follows --, which
    // ends the options; without it the minus sign would make the value look like an option. The 3
    // s allowed for a connection is the default of LineSettings::connectTimeoutMs, 3000.
    return QStringLiteral(
        "\n"
        "Examples:\n"
        "  Find a module (every port present, every rate):\n"
        "    co2ctl scan\n"
        "  Find each module on a bus of several, stations 1-15, on one port:\n"
        "    co2ctl scan --ports COM5 --stations 1-15\n"
        "  Find the module on COM5 and keep its port and rate for the window and co2ctl:\n"
        "    co2ctl scan --ports COM5 --stations 1-247 --save\n"
        "  Log one reading a minute for a day to a CSV file:\n"
        "    co2ctl -p COM5 -b 9600 read --interval 60000 --count 1440 > co2.csv\n"
        "  Log until Ctrl-C, as JSON Lines, stations 1 and 2:\n"
        "    co2ctl -p %1 -s 1,2 --format json read --count 0\n"
        "  Log overnight, errors alone on stderr; an adapter pulled out and plugged in again\n"
        "  leaves disconnected rows for the rounds missed, and the log goes on:\n"
        "    co2ctl -p COM5 --quiet read --interval 10000 --count 0 >> night.csv 2>> night.err\n"
        "  Calibrate: read the parameters, set the coefficient, set a negative offset:\n"
        "    co2ctl -p COM5 -s 3 param get\n"
        "    co2ctl -p COM5 -s 3 param set coefficient 1.0250\n"
        "    co2ctl -p COM5 -s 3 param set offset -- -20\n"
        "  Survey a bus and keep the record:\n"
        "    co2ctl survey --ports COM5 --stations 1-15 > survey.csv\n"
        "  Commission a floor: one alarm value for fifteen modules, then the record with\n"
        "  the rooms, the checks and the report the owner signs:\n"
        "    co2ctl -p COM5 -s 1-15 param get > before.csv\n"
        "    co2ctl -p COM5 -s 1-15 param set alarm 800\n"
        "    co2ctl survey --ports COM5 --labels rooms.csv --expect expect.csv --samples 10 %2\n"
        "      --report floor2.html --site \"Haus am See, 2nd floor\" --operator \"A. Meyer\" %2\n"
        "      > floor2.csv\n"
        "  Put the parameters back as they were:\n"
        "    co2ctl -p COM5 param apply before.csv\n"
        "  Nothing answers? Every port, and whether it opens now:\n"
        "    co2ctl ports\n"
        "  What keeps a module on COM5 from answering, and what to do:\n"
        "    co2ctl -p COM5 doctor\n"
        "  A bus behind a Modbus TCP gateway, a raw serial server, an RFC 2217 server:\n"
        "    co2ctl -p tcp://192.0.2.10 -s 3 read\n"
        "    co2ctl --ports rtu+tcp://192.0.2.11:4001 --stations 1-15 scan\n"
        "    co2ctl -p rfc2217://192.0.2.12:4002 -b 19200 read --count 0\n"
        "%3"
        "  Which sensor has drifted, and how well each room is aired, from a week of logs;\n"
        "  from the building's readings in Prometheus, with a page for the facility manager:\n"
        "    co2ctl assess --labels rooms.csv floor2-*.csv\n"
        "    co2ctl assess --prometheus http://localhost:9090 --report week.html\n"
        "\n"
        "Without -p and -b, the port and rate are those the window (or scan --save) saved in\n"
        "comm.set; with no comm.set, COM1 at 9600, which a note on stderr says.\n"
        "\n"
        "When a command got no good reply, a last line on stderr says what to try next:\n"
        "co2ctl scan --ports PORT --stations 1-247 for silence (a wrong rate or station) and\n"
        "for a gateway's exception 10 or 11 (no module answered it), co2ctl doctor -p PORT\n"
        "for garbled replies (an adapter that echoes) and for a network port that does not\n"
        "open; --quiet leaves it out.\n"
        "\n"
        "A bus on the network: tcp://HOST[:PORT] for a Modbus TCP gateway (the station is the\n"
        "unit id; port 502 by default), rtu+tcp://HOST:PORT for a serial server in raw mode,\n"
        "rfc2217://HOST:PORT for a serial server that lets co2ctl set the rate. HOST is a\n"
        "name, an IPv4 address or an IPv6 address in brackets. A connection not made within\n"
        "3 s is a port that does not open; co2ctl holds it only while a command runs. A\n"
        "text that begins like one of these without its :// (rtu+tcp//HOST:PORT) is refused\n"
        "as a mistyped address, never taken for a device path.\n"
        "\n"
        "Exit status: 0 all went well; 1 a device error (no reply, a bad or exception reply,\n"
        "a read-back that differs, any station of several; scan or survey found nothing;\n"
        "scan --save wrote nothing; survey: a labelled station missing or a row that failed\n"
        "--expect; read missed rounds while its port was away; doctor found a problem;\n"
        "assess: a sensor to calibrate); 2 a\n"
        "%4")
        // Windows: a port by its COM name, a command line continued with ^ (cmd.exe's; in
        // PowerShell a backquote), and no monitor, which this build does not have.
        .arg(windows ? QStringLiteral("COM5") : QStringLiteral("/dev/serial/by-id/usb-FTDI_..."),
             windows ? QStringLiteral("^") : QStringLiteral("\\"),
             windows ? QString()
                     : QStringLiteral("  Check a building's monitor configuration, then run it:\n"
                                      "    co2ctl monitor --config /etc/co2tool/monitor.ini --check\n"
                                      "    co2ctl monitor --config /etc/co2tool/monitor.ini\n"),
             windows ? QStringLiteral(
                 "usage error, a value refused or a bad line in a file, nothing sent; 3 the port\n"
                 "could not be opened or failed (survey: a port named with --ports or -p that\n"
                 "did not open; assess: an input that could not be read).\n")
                     : QStringLiteral(
                         "usage error, a value refused or a bad line in a file, nothing sent (monitor: a\n"
                         "mistake in its configuration); 3 the port could not be opened or failed (survey:\n"
                         "a port named with --ports or -p that did not open; monitor: the broker refused\n"
                         "the login, or the metrics address is taken; assess: an input that could not be\n"
                         "read).\n"));
}

// Returns the word typed for a command, as programDescription lists it. The switch has no default,
// so a compiler that warns about unhandled enum values points here when Command grows. Doctor
// leaves the switch and is returned below it, which gives every path a return value; a value
// outside the enum would come out as doctor too.
QString commandName(Command command)
{
    switch (command) {
    case Command::Scan:
        return QStringLiteral("scan");
    case Command::Read:
        return QStringLiteral("read");
    case Command::Param:
        return QStringLiteral("param");
    case Command::Address:
        return QStringLiteral("address");
    case Command::Survey:
        return QStringLiteral("survey");
    case Command::Ports:
        return QStringLiteral("ports");
    case Command::Monitor:
        return QStringLiteral("monitor");
    case Command::Assess:
        return QStringLiteral("assess");
    case Command::Doctor:
        break;
    }
    return QStringLiteral("doctor");
}

// Returns the arguments a command takes, on one line and without its name; Address and Ports get
// an empty string. The compiler joins neighbouring literals as they stand, so the blank that ends
// a part is needed, or [--all-bauds] and [--save] would run together.
QString commandSyntax(Command command)
{
    switch (command) {
    case Command::Scan:
        return QStringLiteral("[--ports LIST] [--bauds LIST] [--stations LIST] [--all-bauds] "
                              "[--save]");
    // The first four options are scan's, in the same order, because survey begins with a scan; a
    // new option for scan's search belongs here too.
    case Command::Survey:
        return QStringLiteral("[--ports LIST] [--bauds LIST] [--stations LIST] [--all-bauds] "
                              "[--labels FILE] [--expect FILE] [--samples N] [--interval MS] "
                              "[--report FILE] [--site TEXT] [--operator NAME]");
    case Command::Read:
        return QStringLiteral("[--interval MS] [--count N] [--reconnect yes|no] [--labels FILE]");
    case Command::Param:
        // Bars have two uses here: between blanks they part the three forms get, set and apply,
        // and without blanks they part the parameter names.
        return QStringLiteral("get [coefficient|offset|alarm ...] | set coefficient|offset|alarm "
                              "VALUE | apply FILE");
    case Command::Address:
    case Command::Ports:
        break;
    case Command::Doctor:
        return QStringLiteral("[-p PORT]");
    // --probe is nested in the brackets of --check, since it is given only together with it.
    case Command::Monitor:
        return QStringLiteral("--config FILE [--check [--probe]]");
    case Command::Assess:
        return QStringLiteral(
            "[--reference PPM] [--days N] [--tolerance PPM[,PPM]] [--labels FILE] "
            "[--report FILE] FILE... | --prometheus URL");
    }
    return {};
}

// Returns the long help of one command. Texts that differ in a few words between the systems are
// one string with markers (scan, read, survey), those that differ in substance are two whole
// strings (ports, monitor), and doctor is a shared frame around a separate middle; the others are
// the same on both. None of them ends with a line break, so an addition at the end has to start
// with one.
QString commandDescription(Command command, ports::PortSystem system)
{
    const bool windows = system == ports::PortSystem::Windows;
    switch (command) {
    // The address request quoted here stands again under Address, and the two must agree. It needs
    // no station number, but its answers collide on a bus of several modules, while the reads cost
    // one exchange for each station tried. With the 100 ms time-out that survey's text gives for
    // its scan, 247 silent stations take about 25 s at one rate, which is what leaving out the
    // other rates saves.
    case Command::Scan:
        // %1 stands against the next word because the inserted text brings its own blank: Windows
        // reads "one port and one rate", Linux "one port of COM1-COM16 and one rate". %2 starts
        // with a line break on Windows and is empty elsewhere.
        return QStringLiteral(
            "Finds modules. On each port and at each rate it sends the module's address\n"
            "request (FA 25 02 00 00 01 99 FE), which any module answers with its station;\n"
            "with --stations it also reads register 0 of each listed station, which finds\n"
            "every module of a bus where the answers to the address request collide.\n"
            "Ports are searched side by side (one after another with --trace), each at\n"
            "the rates in the order given; rows come in the order of the ports. With\n"
            "--stations, a port's other rates are left out once modules answered at one (a\n"
            "bus has one rate); --all-bauds tries them anyway. On a terminal, stderr shows\n"
            "how far it is: scan: COM5 at 9600, station 37 of 247, 2 found.\n"
            "Rows: port,device,baud,station,found_by (address or read); device is the device\n"
            "node the port leads to, links followed. A port that cannot be opened is said on\n"
            "stderr and the scan goes on. Exit status 1 when nothing was found, 3 when a\n"
            "port failed during the scan (its modules may not all have been found).\n"
            "--save writes the port and rate found into comm.set (the window's file), so\n"
            "that the window and co2ctl open there next time: only when every module found\n"
            "shares one port %1and one rate; otherwise nothing is written, stderr\n"
            "says why, and the exit status is 1.%2")
            .arg(windows ? QString() : QStringLiteral("of COM1-COM16 "),
                 windows ? QStringLiteral(
                     "\nA port above COM16, which the window's list does not have, is saved as\n"
                     "the first free COMn of the list (one that Windows does not have and no\n"
                     "COMn-address.txt names), with a COMn-address.txt beside co2ctl naming the\n"
                     "port; stderr says which. Without --ports every port Windows lists is tried.")
                         : QString());
    // This text leans on other code: looking twice a second is ReturningLine::kLookMs, 500, the
    // by-id name is what ReturningLine::open notes for a COMn but not for a plain path, and the
    // counts and times of the summary come in the order of ExchangeStats::text(). A missed round
    // gives one row a station, so three missed rounds with two stations make six disconnected
    // rows.
    case Command::Read:
        // The inserted texts hold line breaks of their own, since the two versions wrap at
        // different words. Both versions of %2 end with a full stop, as the fixed text goes on
        // with a new sentence.
        return QStringLiteral(
            "Reads the measurements (registers 0-3, function 3) of each station, round\n"
            "after round. Rows: time,port,station,co2_ppm,temperature_c,humidity_rh,\n"
            "illuminance_lux,error, and label with --labels (a CSV file with the columns\n"
            "station,label and optionally port; without -s, the file's stations on the port\n"
            "are read). error is empty, or timeout, crc, exception N, malformed or\n"
            "disconnected, the values empty then. With --count other than 1, a summary per\n"
            "station goes to stderr at the end: requests, good replies, each kind of error,\n"
            "rounds missed, exchange time min/median/max. %1\n"
            "ends it after the exchange under way, with whole rows and the summary.\n"
            "\n"
            "When the port fails during a read of more than one round (a USB adapter pulled\n"
            "out), one line on stderr says so and co2ctl waits for the same device: %2 It\n"
            "looks twice a second, reopens the device as\n"
            "soon as it is back, says so and goes on. Each round missed meanwhile gives a\n"
            "disconnected row per station at its time (with --interval 0, only the round\n"
            "under way); --count counts them too. The exit status is then 1. With\n"
            "--reconnect no, the read ends at the first failure instead, exit status 3.")
            .arg(windows ? QStringLiteral("Ctrl+C (or Ctrl+Break)") : QStringLiteral("Ctrl-C (or SIGTERM)"),
                 windows ? QStringLiteral("the same COM\nport, which Windows gives the "
                                          "adapter again when it is plugged back in.")
                         : QStringLiteral("the same\npath; for a COMn, its stable "
                                          "/dev/serial/by-id name when it has one (the adapter\n"
                                          "may come back as another ttyUSB)."));
    // The limits and examples are tied together through the register. A coefficient is stored
    // times 10000, so 1.0250 is register 10250, and the limits 0.2000 and 5.0000 are 2000 and
    // 50000, which fit in 16 bits. A negative offset is stored as 65536 plus the value: -20
    // becomes 65516 and -5 becomes 65531, which is why apply can take either form and write the
    // same.
    case Command::Param:
        // Two kinds of failure are told apart here. A bad line found while apply checks its file
        // stops everything before the first write, with status 2, while a station that fails
        // during the writes leaves the others to go on, with status 1. The read before each write
        // serves twice: it fills old_value and it decides between written and unchanged, so when
        // it fails there is no write.
        return QStringLiteral(
            "get: reads the calibration parameters (all three by default), one row each:\n"
            "time,port,station,parameter,value,register. The coefficient's value is the\n"
            "register / 10000 with four decimals; the offset's the register as a signed\n"
            "16-bit number (register 65516 is -20); the alarm's the register.\n"
            "set: writes one parameter to each station of -s in turn (function 6 to\n"
            "0x0A04-0x0A06), checks that the module echoes the request, reads the register\n"
            "back and prints its row; a read-back that differs is an error. Refused before\n"
            "anything is sent: a value that is no number, outside -65535..65535 or whose\n"
            "register value falls outside 0..65535, a coefficient above 5.0000 or below\n"
            "0.2000, an alarm outside 0..1400 (ppm, the module's range). The rows of set\n"
            "add old_value, the parameter as read just before the write (when that read\n"
            "fails, nothing is written), error, empty or what went wrong, and action:\n"
            "written, or unchanged when the module held the value already and nothing was\n"
            "written. A station that fails does not stop the\n"
            "others, and makes the exit status 1.\n"
            "apply FILE: writes each line of a CSV file with the columns station,parameter,\n"
            "value (param get's rows as they are: other columns are passed over; fields\n"
            "separated by semicolons, with decimal commas, are read too) in its order, as\n"
            "set does, on the port of -p. Every line is checked first: each bad line is\n"
            "named and nothing is sent (exit status 2). An offset may be given signed (-20)\n"
            "or as its register (65516): both write the same.\n"
            "--dry-run (set, apply): prints port,station,parameter,value,register for each\n"
            "write and sends nothing.\n"
            "--force (set, apply): writes a value the module holds already too.\n"
            "A negative value goes out in two's complement, as the window sends it; it\n"
            "follows --: co2ctl param set offset -- -5");
    // Unlike scan, this is one request on one line at one rate. The hint it mentions is the last
    // line on stderr that programEpilogue describes, where a gateway's exception 11 leads to the
    // same scan with --stations.
    case Command::Address:
        return QStringLiteral(
            "Sends the module's address request (FA 25 02 00 00 01 99 FE), which the module\n"
            "on the line answers whatever its station, and prints time,port,station. The\n"
            "answer's CRC is checked. With several modules on the line the answers collide\n"
            "into a garbled answer (behind a Modbus TCP gateway, into its exception 11): use\n"
            "scan --stations instead, as the hint then says.");
    // The two phases have settings of their own: a retry in the scan would double the wait at each
    // silent station, while the readings go to modules already found. With --samples 10 and the
    // default interval, nine gaps of 1000 ms make at least 9 s for a module. label and result come
    // after the fixed columns, in that order, so the positions of the plain columns stay the same
    // with either option.
    case Command::Survey:
        // by_id is a column on both systems, empty on Windows, so a record from either has the
        // same fifteen columns. The marker takes a complete sentence, since the fixed text begins
        // the next one right after it.
        return QStringLiteral(
            "Scans (as scan does, with its options), then reads each module found: its three\n"
            "parameters and one measurement, one row a module:\n"
            "time,port,device,baud,station,coefficient,offset,alarm,co2_ppm,temperature_c,\n"
            "humidity_rh,illuminance_lux,error,by_id,serial. %1 The\n"
            "record of a commissioning: keep it as CSV. The scan uses --timeout (default\n"
            "100 ms) and no retries unless --retries is given; the readings use --retries\n"
            "(default 1).\n"
            "--labels FILE: CSV with the columns station,label (and port): each row gets\n"
            "its label in a column after the others; without -s the file's stations are\n"
            "looked for, and one that did not answer gets a row with error missing and the\n"
            "port it was looked for on. The files may separate their fields by semicolons.\n"
            "--expect FILE: CSV with the columns name,min,max (name a column: coefficient,\n"
            "offset, alarm, co2_ppm, temperature_c, humidity_rh, illuminance_lux; one bound\n"
            "may be empty): each row gets result after label, pass or \"fail: \" and the\n"
            "first reason.\n"
            "--samples N: N measurements of each module, --interval apart (default 1000\n"
            "ms); the row has their mean.\n"
            "--report FILE: also writes the commissioning report, one HTML page for A4\n"
            "(site and operator from --site and --operator): the stations, failures first,\n"
            "with their parameters, readings and result, a plot of the samples, the\n"
            "version and a place to sign. The exit status is 1 when a labelled station is\n"
            "missing or a row fails, 3 when a port named with --ports or -p did not open.")
            .arg(windows ? QStringLiteral("by_id is empty (Linux's\nstable device name) and "
                                          "serial is the adapter's serial number, where it has one.")
                         : QStringLiteral("by_id is the adapter's stable\nname in "
                                          "/dev/serial/by-id and serial its serial number, where "
                                          "it has them."));
    // The rows themselves differ between the systems, so each has a whole text: seven columns on
    // Windows, eight on Linux with by_id in third place. The words in access differ too: Windows
    // has ok, missing and not checked, to which Linux adds no permission, in use and failed. A
    // script that reads columns by position has to know which system wrote them.
    case Command::Ports:
        if (windows)
            return QStringLiteral(
                "Lists every COM port Windows has, and each COMn of the window that a\n"
                "COMn-address.txt beside co2ctl names, one row each:\n"
                "port,device,description,vid_pid,serial,access,holder.\n"
                "port: the names that lead to the device, as co2ctl and the window map them\n"
                "(-p takes them): the window's COM1-COM16 first, then a port's own name above\n"
                "them (COM10,COM20: the window reaches COM20 as its COM10); device: the port;\n"
                "description (Device Manager's name), vid_pid (USB vendor:product) and serial:\n"
                "the adapter, as Windows tells; access: ok (Windows lists it), missing (a\n"
                "COMn-address.txt that names a port Windows does not have, or that holds\n"
                "neither a port nor an address: description says why), or not checked (a\n"
                "network address, in device, its box in description). A port above COM16 that\n"
                "no COMn of the window reaches is named on stderr, with the scan that maps it.\n"
                "Nothing is opened: opening a port moves its DTR and RTS lines, which resets\n"
                "some boards, and a connection would take a box that serves one client from\n"
                "whoever has it.");
        // Both texts end with the promise that nothing is opened. A check added to ports that
        // opened a device or made a connection would break it.
        return QStringLiteral(
            "Lists every serial port the system has, and each COMn of the settings folder,\n"
            "one row each: port,device,by_id,description,vid_pid,serial,access,holder.\n"
            "port: the COM numbers that lead to the device, as co2ctl and the window map them\n"
            "(-p takes them); device: the device node; by_id: its stable name in\n"
            "/dev/serial/by-id, the best thing to give -p or to link as COMn; description,\n"
            "vid_pid (USB vendor:product) and serial: the adapter, as the system tells;\n"
            "access: ok, no permission (the user is not in the device's group, see doctor),\n"
            "in use (another process has it open or holds its lock file, found as doctor\n"
            "finds it), missing (a COMn link to a device that is not there, or a COMn file\n"
            "that holds no address: description says why), failed, or not checked (a COMn\n"
            "file's network address, in device, its box in description); holder: for in\n"
            "use, who holds it, \"minicom (process 812)\". Nothing is opened: opening a port\n"
            "moves its DTR and RTS lines, which resets some boards, and a connection would\n"
            "take a box that serves one client from whoever has it.");
    // The enum value exists on both systems, so asking for this help on Windows gets the reason
    // for the command's absence instead of an empty text.
    case Command::Monitor:
        if (windows)
            return QStringLiteral(
                "Not in the Windows co2ctl: the monitor serves a building from a Linux server,\n"
                "and its MQTT client is built for Linux alone.");
        // The pauses for a failed line are the monitor's own: doubling from 1 s to a minute gives
        // 1, 2, 4, 8, 16, 32 and then 60 s, while ReturningLine stops at 30 s. Availability has
        // two triggers, so a line that drops marks its stations offline without waiting for three
        // rounds, which at an interval of 60 s would take about three minutes.
        return QStringLiteral(
            "Polls every bus of the configuration side by side (one exchange at a time on\n"
            "each), a round of its stations every interval, and publishes each reading to\n"
            "the MQTT broker at QoS 1: TOPIC/status (online; the last will offline),\n"
            "TOPIC/BUS/STATION/state (JSON), TOPIC/BUS/STATION/availability (offline after\n"
            "three rounds without a reading, or while the bus's line is away), and Home\n"
            "Assistant's discovery configs, all retained; what the configuration no longer\n"
            "has is cleared with empty retained messages. GET /metrics serves Prometheus's\n"
            "text format. A line that fails is tried again after 1 s, then after pauses\n"
            "doubling to a minute, the broker after pauses doubling to 10 s; polling goes on\n"
            "meanwhile. man co2ctl (MONITORING A BUILDING) describes the configuration file,\n"
            "which sets each bus's port, rate, stations, time-out and retries: -p, -b, -s,\n"
            "--timeout and --retries are refused here. --check --probe beside a running\n"
            "monitor is a second master on its buses: stop the service first.\n"
            "Exit status: 0 after SIGTERM or Ctrl-C (offline published); 2 a mistake in the\n"
            "configuration (each said with its file, line and key); 3 the broker refused\n"
            "the login, or the metrics address could not be listened on.");
    // The drift figures build on each other. Twelve hours of good readings make 48 quarter hours,
    // the lowest mean gives the day's low, and the median of the lows is the baseline; a baseline
    // of 500 ppm against a reference of 420 is a deviation of +80. The 40 ppm for wandering lows
    // is a separate test, which leads to unknown whatever the deviation is.
    case Command::Assess:
        // With t in hours, a fall that halves in half an hour has n = 0.693 / 0.5, about 1.4 air
        // changes an hour. The step of 60 s gives 1440 points a day for each station. Only the
        // verdict calibrate leads to status 1, so watch and unknown by themselves end with 0.
        return QStringLiteral(
            "Assesses each station from the readings a building keeps: files of reading rows\n"
            "(co2ctl read's and log's CSV, several ports and stations in one file, the\n"
            "window's recordings; any order, overlaps counted once), or with --prometheus the\n"
            "monitor's co2tool_co2_ppm series (query_range, a step of 60 s). Rows with an\n"
            "error are gaps; a line that is no row is said as FILE:LINE: why and passed over.\n"
            "Drift: a day's low is its lowest 15-minute mean (days whose good readings cover\n"
            "12 hours, in the time stamps' own local time); the baseline is the median of\n"
            "the lows of the last --days; deviation = baseline - reference. Fewer than 3 lows,\n"
            "lows that wander more than 40 ppm around their median, or a room marked\n"
            "never-empty in --labels (a column occupancy): unknown; otherwise ok, watch or\n"
            "calibrate by --tolerance. With 3 or more other stations on its bus, a station is\n"
            "also compared with their median baseline (bus_median_ppm, bus_deviation_ppm).\n"
            "Ventilation: falls that start 200 ppm or more above the station's own baseline,\n"
            "fitted as exp(-n t); ach_per_h is the median rate of the clean ones, decays\n"
            "their count. hours: covered by good readings; hours_above_1000 and _1400 as\n"
            "read; then the share of hours in each EN 16798-1 category (I-IV).\n"
            "Rows: port,station,label,days,baseline_ppm,deviation_ppm,verdict,decays,\n"
            "ach_per_h,hours,hours_above_1000,hours_above_1400,category_i_share,\n"
            "category_ii_share,category_iii_share,category_iv_share,bus_median_ppm,\n"
            "bus_deviation_ppm,reason.\n"
            "--report FILE: the same as one HTML page, the stations in the order of what\n"
            "needs doing, with plots of their daily lows and decays.\n"
            "Exit status: 1 when a station's verdict is calibrate, else 0; 2 a usage error or\n"
            "a bad --labels file; 3 an input that could not be read (the rest is assessed).");
    case Command::Doctor:
        break;
    }
    // The checks both builds make frame the ones that differ: Windows has no permissions,
    // holders or brltty to look at.
    const QString head = QStringLiteral(
        "Checks what keeps a module from answering on the port of -p (else the port\n"
        "comm.set names, else COM1), one row each: check,result,detail. result is ok,\n"
        "warning, problem or skipped (a check the port's state left undone); detail says\n"
        "what was found and, for a warning or problem, what to do.\n");
    // The order of the rows matters: "The last two" means echo and module, so a check added after
    // them, or an earlier one that opens the port, would make that sentence wrong. Each check's
    // text starts in column 15, two blanks after the longest name, permission. A warning alone
    // leaves the exit status at 0.
    const QString tail = QStringLiteral(
        "  echo        a request no station answers is sent: an adapter that sends it back\n"
        "              echoes, which garbles every reply (over rtu+tcp:// and rfc2217://,\n"
        "              the serial server's RS-485 side)\n"
        "  module      a module answers the address request at -b's rate or another;\n"
        "              behind a Modbus TCP gateway, the stations of -s (else 1-15) answer\n"
        "              a read\n"
        "The last two open the port. On a network port the device's checks are skipped and\n"
        "name and connection come first. Exit status 0 when no check found a problem, else\n"
        "1.");
    if (windows) {
        // Three checks stand here against five in the Linux list. holder keeps its row, though it
        // is skipped, and points to the echo check, which meets the other program when it opens
        // the port.
        const QString windowsChecks = QStringLiteral(
            "  device      Windows lists the port (COMn as mapped), or where to look for it\n"
            "              (Device Manager, Ports (COM & LPT))\n"
            "  holder      skipped: Windows does not say which program holds a port (the echo\n"
            "              check says so when one does)\n"
            "  latency     an FTDI adapter's latency timer above 1 ms, which adds to every\n"
            "              exchange (set in Device Manager, with administrator rights)\n");
        return head + windowsChecks + tail;
    }
    // These five rows come before the two that open the port, so a cause such as a missing
    // permission or another holder is named before echo and module run into it.
    const QString linuxChecks = QStringLiteral(
        "  device      the device is there (COMn as mapped; its stable by-id name)\n"
        "  permission  this user may open it; if not, whether the user is in its group\n"
        "              (dialout) and the command that adds them\n"
        "  holder      another process has it open or holds its lock file (which one, as\n"
        "              /proc and the lock file tell)\n"
        "  brltty      brltty installed with its udev rule, which takes CH340 and CP210x\n"
        "              adapters for braille displays\n"
        "  latency     an FTDI adapter's latency timer above 1 ms, which adds to every\n"
        "              exchange\n");
    return head + linuxChecks + tail;
}

} // namespace cli
