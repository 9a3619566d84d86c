#pragma once

// Every command's rows, in the form --format asks for: CSV (RFC 4180, a header line first),
// JSON Lines (one object a row, the CSV's names as keys) or the aligned table. Each line is
// handed on whole as soon as it is made, so that a log read while it grows, or cut short
// by an interrupt, holds only whole rows.

#include "record/table_rows.h"

#include <QByteArray>
#include <QStringList>

#include <functional>
#include <memory>

namespace output {

enum class OutputFormat { Table, Csv, Json };

class RowWriter
{
public:
    using Sink = std::function<void(const QByteArray &line)>;

    virtual ~RowWriter() = default;
    virtual void begin(const QStringList &columns) = 0;
    virtual void write(const record::Row &row) = 0;
    // After the last row (a table that waited for all its rows prints them now).
    virtual void end() {}
};

// streaming: rows go out as they come, also as a table (whose columns then have their
// usual widths); otherwise a table waits for its last row to fit its columns to them.
// columns: the width of the terminal the table goes to (0: unknown, or not a terminal). A
// table whose rows would fill it keeps one blank between its columns instead of two, so
// that a console of 120 columns does not wrap the rows of a read (116 columns with two).
std::unique_ptr<RowWriter> makeRowWriter(OutputFormat format, RowWriter::Sink sink, bool streaming,
                                         int columns = 0);

} // namespace output
