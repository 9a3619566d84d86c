#include "help_text.h"

QString programDescription()
{
    return QStringLiteral(
        "The CO2 sensor module (Modbus RTU) from the command line: find which port, rate and\n"
        "station a module answers on, read and log its measurements, read and set its\n"
        "calibration parameters, and survey a bus for the commissioning record. Rows go to\n"
        "stdout (--format), errors and summaries to stderr, one line each.\n"
        "\n"
        "Commands:\n"
        "  scan    [--ports LIST] [--bauds LIST] [--stations LIST]\n"
        "          find modules: the address request on every port and rate, and a read at\n"
        "          each listed station (for a bus with several modules)\n"
        "  read    [--interval MS] [--count N]\n"
        "          CO2 (ppm), temperature (°C), humidity (%Rh), illuminance (Lux) of each\n"
        "          station, round after round\n"
        "  param   get [coefficient|offset|alarm ...]\n"
        "  param   set coefficient|offset|alarm VALUE\n"
        "          read the calibration parameters; write one, check the echo, read it back\n"
        "  address the station of the module on the line, whatever it is\n"
        "  survey  [--ports LIST] [--bauds LIST] [--stations LIST]\n"
        "          scan, then each module's parameters and one measurement: the record of a\n"
        "          commissioning\n"
        "\n"
        "LISTs and STATIONS are items and ranges: 1,3,5 or 1-15 or COM1-COM4,/dev/ttyUSB0.");
}

QString programEpilogue()
{
    return QStringLiteral(
        "\n"
        "Examples:\n"
        "  Find a module (every port present, every rate):\n"
        "    co2ctl scan\n"
        "  Find each module on a bus of several, stations 1-15, on one port:\n"
        "    co2ctl scan --ports COM5 --stations 1-15\n"
        "  Log one reading a minute for a day to a CSV file:\n"
        "    co2ctl -p COM5 -b 9600 read --interval 60000 --count 1440 > co2.csv\n"
        "  Log until Ctrl-C, as JSON Lines, stations 1 and 2:\n"
        "    co2ctl -p /dev/serial/by-id/usb-FTDI_... -s 1,2 --format json read --count 0\n"
        "  Calibrate: read the parameters, set the coefficient, set a negative offset:\n"
        "    co2ctl -p COM5 -s 3 param get\n"
        "    co2ctl -p COM5 -s 3 param set coefficient 1.0250\n"
        "    co2ctl -p COM5 -s 3 param set offset -- -20\n"
        "  Survey a bus and keep the record:\n"
        "    co2ctl survey --ports COM5 --stations 1-15 > survey.csv\n"
        "\n"
        "Without -p and -b, the port and rate are those the window saved in comm.set.\n"
        "\n"
        "Exit status: 0 all went well; 1 a device error (no reply, a bad or exception reply,\n"
        "a read-back that differs; scan or survey found nothing); 2 a usage error or a value\n"
        "refused, nothing sent; 3 the port could not be opened or failed.\n");
}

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
        break;
    }
    return QStringLiteral("survey");
}

QString commandSyntax(Command command)
{
    switch (command) {
    case Command::Scan:
    case Command::Survey:
        return QStringLiteral("[--ports LIST] [--bauds LIST] [--stations LIST]");
    case Command::Read:
        return QStringLiteral("[--interval MS] [--count N]");
    case Command::Param:
        return QStringLiteral("get [coefficient|offset|alarm ...] | set coefficient|offset|alarm "
                              "VALUE");
    case Command::Address:
        break;
    }
    return {};
}

QString commandDescription(Command command)
{
    switch (command) {
    case Command::Scan:
        return QStringLiteral(
            "Finds modules. On each port and at each rate it sends the module's address\n"
            "request (FA 25 02 00 00 01 99 FE), which any module answers with its station;\n"
            "with --stations it also reads register 0 of each listed station, which finds\n"
            "every module of a bus where the answers to the address request collide.\n"
            "Ports are searched side by side (one after another with --trace), each at\n"
            "the rates in the order given; rows come in the order of the ports.\n"
            "Rows: port,device,baud,station,found_by (address or read). A port that cannot\n"
            "be opened is said on stderr and the scan goes on. Exit status 1 when nothing\n"
            "was found.");
    case Command::Read:
        return QStringLiteral(
            "Reads the measurements (registers 0-3, function 3) of each station, round\n"
            "after round. Rows: time,port,station,co2_ppm,temperature_c,humidity_rh,\n"
            "illuminance_lux,error. error is empty, or timeout, crc, exception N,\n"
            "malformed or disconnected, the values empty then. With --count other than 1,\n"
            "a summary per station goes to stderr at the end: requests, good replies, each\n"
            "kind of error, exchange time min/median/max. Ctrl-C (or SIGTERM) ends it after\n"
            "the exchange under way, with whole rows and the summary.");
    case Command::Param:
        return QStringLiteral(
            "get: reads the calibration parameters (all three by default), one row each:\n"
            "time,port,station,parameter,value,register. The coefficient's value is the\n"
            "register / 10000 with four decimals; offset and alarm are the register.\n"
            "set: writes one parameter to one station (function 6 to 0x0A04-0x0A06), checks\n"
            "that the module echoes the request, reads the register back and prints its\n"
            "row; a read-back that differs is an error. Refused before anything is sent: a\n"
            "value that is no number, outside -65535..65535 or whose register value falls\n"
            "outside 0..65535, a coefficient above 5.0000 or below 0.2000, several stations.\n"
            "A negative value goes out in two's complement, as the window sends it; it\n"
            "follows --: co2ctl param set offset -- -5");
    case Command::Address:
        return QStringLiteral(
            "Sends the module's address request (FA 25 02 00 00 01 99 FE), which the module\n"
            "on the line answers whatever its station, and prints time,port,station. The\n"
            "answer's CRC is checked. With several modules on the line the answers collide:\n"
            "use scan --stations instead.");
    case Command::Survey:
        break;
    }
    return QStringLiteral(
        "Scans (as scan does, with its options), then reads each module found: its three\n"
        "parameters and one measurement, one row a module:\n"
        "time,port,device,baud,station,coefficient,offset,alarm,co2_ppm,temperature_c,\n"
        "humidity_rh,illuminance_lux,error. The record of a commissioning: keep it as CSV.\n"
        "The scan uses --timeout (default 100 ms) and no retries unless --retries is\n"
        "given; the readings use --retries (default 1).");
}
