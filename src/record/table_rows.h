#pragma once

// Rows of named columns, written as CSV (RFC 4180, with a header line) or as JSON Lines (one
// object per row, the same keys as the CSV columns, numbers as numbers, empty values as
// null). co2ctl writes every command's rows through these, and the window's recording
// writes its CSV lines with them, so that a recording and a co2ctl log read alike.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace record {

struct Cell
{
    enum class Kind { Text, Number, Empty };
    Kind kind = Kind::Empty;
    QString text; // a number is kept as the text that shows it ("23.50")

    static Cell textOf(const QString &t) { return {Kind::Text, t}; }
    static Cell number(const QString &t) { return {Kind::Number, t}; }
    static Cell number(qint64 n) { return {Kind::Number, QString::number(n)}; }
    // An empty text stands for no value.
    static Cell textOrEmpty(const QString &t) { return t.isEmpty() ? Cell{} : textOf(t); }
    static Cell numberOrEmpty(const QString &t) { return t.isEmpty() ? Cell{} : number(t); }

    friend bool operator==(const Cell &, const Cell &) = default;
};

using Row = QList<Cell>;

// One CSV line, CR LF at its end: a field is quoted when it holds a comma, a quote, CR or LF,
// and its quotes are doubled.
QByteArray csvLine(const QStringList &fields);
QByteArray csvHeader(const QStringList &columns);
QByteArray csvRow(const Row &row);

// One JSON object and LF: {"column":value,...}. Numbers as they are, texts as JSON strings,
// empty cells as null.
QByteArray jsonLine(const QStringList &columns, const Row &row);

// ISO 8601 local time with milliseconds and the offset from UTC, "2026-12-16T09:15:02.125+01:00"
// (also "+00:00" where local time is UTC).
QString isoTime(const QDateTime &time);

} // namespace record
