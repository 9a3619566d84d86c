#pragma once

// The commissioning report: one HTML page made from a survey's rows, for the building's owner
// to read, print and sign. Self-contained (CSS and SVG inline, nothing fetched), laid out for
// A4, and well-formed XML as well as HTML, so that a test can read it back as data.
//
//   survey rows + what was around them (site, operator, ports, version, samples)
//     -> reportPage() -> the page's text
//
// Every text that comes from outside (labels, site, operator, file names) is escaped.

#include "record/table_rows.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>

namespace report {

// A module's readings when the survey took several: the values of each quantity in the
// order co2, temperature, humidity, illuminance (module/registers.h), in their units.
using Samples = std::array<QList<double>, 4>;

// One line of the expectations: a survey column and its bounds as written (one may be empty).
struct Check
{
    QString column;
    QString min;
    QString max;
};

struct ReportInput
{
    QString site;
    QString operatorName;
    QString ports; // "COM5 (/dev/ttyUSB0) at 9600"
    QDateTime time;
    QString version;     // the tool's
    QList<Check> checks; // what each row was checked against (--expect), in its order
    int samples = 1;     // readings a module
    int intervalMs = 0;  // between them

    // The survey's rows, as written: their columns by name (label and result when present).
    QStringList columns;
    QList<record::Row> rows;
    QHash<int, Samples> samplesOf; // by row index
};

// Whether a row counts as passed: its result is pass, or, with no result column, it has no
// error.
bool passed(const QStringList &columns, const record::Row &row);

// The rows' indices in the report's order: failures first, each group in the survey's order.
QList<int> reportOrder(const QStringList &columns, const QList<record::Row> &rows);

// A small plot of one series (its points, its mean, the band of min to max), as an inline
// SVG element.
QString samplePlot(const QList<double> &values, int decimals, const QString &unit);

// A survey column's caption for people: "CO2 (ppm)" for co2_ppm.
QString captionOf(const QString &column);

QString reportPage(const ReportInput &input);

} // namespace report
