#pragma once

// co2sim's command line: what the module is (station, measurements), where it is reached (a
// pseudo-terminal, network listeners) and the faults a test puts on its line.

#include "listen_address.h"
#include "net_faults.h"
#include "reply_shaping.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>

class QCommandLineParser;

namespace sim {

struct SimOptions
{
    QString linkPath;                            // empty: no link, the terminal's own path
    QList<quint8> stations{1};                   // one module on the line, or several on one bus
    std::optional<std::array<quint16, 4>> fixed; // measurements that do not drift
    int baud = 0;                                // the line paced at this rate; 0: unpaced
    int onlyBaud = 0; // answer only while the line is set to this rate; 0: at any rate
    ReplyTiming timing;
    ReplyFaults faults;
    AnswerFaults answerFaults;
    int hangupAfter = 0; // 0: never
    bool echo = false;   // every request written back first, as an adapter (or a serial
                         // server's RS-485 side) that echoes
    QString logPath;
    QList<ListenAddress> listen; // network listeners; with none, or with a link, a terminal too
    int gatewayTimeoutMs = 200;  // a Modbus TCP gateway's wait for a module's reply
    QList<quint8> gatewayUnits;  // the unit ids it routes to its line; empty: all
    NetFaults netFaults;

    // Whether co2sim makes its pseudo-terminal: always, unless it only listens.
    bool hasTerminal() const { return listen.isEmpty() || !linkPath.isEmpty(); }
};

void addSimOptions(QCommandLineParser &parser);

// "1,2,5" or "1-3,7": the stations of the modules on the line, each 1-255, in rising order.
std::optional<QList<quint8>> parseStationList(const QString &text);

// The options of a parsed command line, or nothing with *error set.
std::optional<SimOptions> readSimOptions(const QCommandLineParser &parser, QString *error);

} // namespace sim
