#pragma once

// The table form of co2ctl's rows, for people: the same columns as the CSV, under captions
// that carry the units, aligned (numbers to the right), two blanks between columns.

#include "record/table_rows.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace output {

struct TableColumn
{
    QString caption;     // "temperature (°C)"
    bool number = false; // right-aligned
    int width = 0;       // characters
};

// A cell as the table shows it: as in CSV, but a gateway's exceptions (10, 11) say in words
// that the gateway got no answer from the station, which the bare code does not tell someone
// who has never met one.
QString tableCellText(const QString &text);

// The caption, alignment and usual width of a column by its CSV name. The width fits the
// caption and the column's usual values, so that rows printed as they come line up.
TableColumn tableColumn(const QString &key);

// One line: each cell padded to its column's width, gap blanks between the columns, no blanks
// at the end.
QString tableLine(const QList<TableColumn> &columns, const QStringList &cells, int gap = 2);
QString tableHeader(const QList<TableColumn> &columns, int gap = 2);

// Columns widened to the longest of their captions and the cells of rows.
QList<TableColumn> fittedColumns(QList<TableColumn> columns, const QList<record::Row> &rows);

} // namespace output
