#pragma once

// co2sim's command line: what the module is (station, measurements) and the faults a test
// puts on its line.

#include "reply_shaping.h"

#include <QString>

#include <array>
#include <optional>

class QCommandLineParser;

struct SimOptions
{
    QString linkPath; // empty: no link, the terminal's own path
    quint8 station = 1;
    std::optional<std::array<quint16, 4>> fixed; // measurements that do not drift
    int baud = 0;                                // the line paced at this rate; 0: unpaced
    ReplyTiming timing;
    ReplyFaults faults;
    int hangupAfter = 0; // 0: never
    QString logPath;
};

void addSimOptions(QCommandLineParser &parser);

// The options of a parsed command line, or nothing with *error set.
std::optional<SimOptions> readSimOptions(const QCommandLineParser &parser, QString *error);
