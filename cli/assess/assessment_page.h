#pragma once

// The assessment as one HTML page for a facility manager, in the commissioning report's
// style: self-contained (CSS and SVG inline, drawn here, no script), well-formed XML as well
// as HTML so that a test reads it back as data. The stations come in the order of what needs
// doing (calibrate, watch, unknown, ok), each with its daily lows against the reference and
// its bus's median, its decays with their fits, its hours above 1000 and 1400 ppm and its
// categories; the assumptions at the top. Every text from the input (labels, ports, file
// names) is escaped.

#include "station_assessment.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace assess {

struct PageInput
{
    QString version;
    QDateTime time;      // when assessed
    QStringList sources; // files, or the Prometheus server
    Settings settings;
    QDate firstDay, lastDay; // the window, local days
    qint64 rows = 0;         // readings taken in
    qint64 gapRows = 0;      // rows with an error
    qint64 repeatedRows = 0; // the same reading again (files that overlap)
    qint64 olderRows = 0;    // before the window
    qint64 skippedLines = 0; // lines that were no rows, series without a station
    QStringList unreadable;  // sources that could not be read
    QList<StationAssessment> stations;
};

// A station's daily lows against the reference, its bus's median and its baseline, as an
// inline SVG element.
QString lowsPlot(const StationAssessment &station, double reference);
// Its clean decays: the excess on a logarithmic scale over the minutes since each began,
// with each fit's line.
QString decaysPlot(const StationAssessment &station);

QString assessmentPage(const PageInput &input);

} // namespace assess
