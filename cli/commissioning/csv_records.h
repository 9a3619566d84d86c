#pragma once

// The CSV files an integrator prepares in a spreadsheet (labels, expectations, parameters to
// write): RFC 4180 records with the line each starts on, so that a bad one can be named. A
// header line names the columns; files read by name, so that columns may come in any order
// and extra ones (param get's time, port, register) are passed over. The fields are separated
// by commas, or by semicolons, as spreadsheets save "CSV" in the many languages whose decimal
// separator is the comma; in such a file a number may be written with a decimal comma. Every
// bad line is found, not only the first, so that a file is mended in one go.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace commissioning {

struct CsvRecord
{
    int line = 0; // where it starts, from 1
    QStringList fields;
};

// Why a file was refused, and where.
struct FileError
{
    int line = 0; // 0: the file as a whole
    QString text;

    friend bool operator==(const FileError &, const FileError &) = default;
};

// Every reason a file was refused, in the order of its lines.
using FileErrors = QList<FileError>;

// The records of a text, and the lines that could not be read as one.
struct CsvText
{
    QList<CsvRecord> records;
    FileErrors errors;
};

// The records of text (UTF-8, a byte order mark passed over), blank lines left out, fields
// separated by separator. Quoted fields may hold separators, doubled quotes and line breaks;
// blanks around an unquoted field are dropped. Text after a closing quote is an error, and
// its record is left out; a quote that is never closed is an error that ends the text.
CsvText readCsv(const QByteArray &text, QChar separator = QLatin1Char(','));

// A file's records by column name: the header, then the rows.
class CsvTable
{
public:
    // The header must name every column of required, with the fields separated by commas or,
    // when that gives no such header, by semicolons. A row that is not whole (fields more or
    // fewer than the header's, a quote misplaced) is left out and said in errors(); only a
    // file with no header that will do is refused outright.
    static std::variant<CsvTable, FileErrors> from(const QByteArray &text,
                                                   const QStringList &required);

    const QList<CsvRecord> &rows() const { return m_rows; }
    const FileErrors &errors() const { return m_errors; }
    QChar separator() const { return m_separator; }
    bool has(const QString &column) const { return m_index.contains(column); }
    // The field of a row under column, trimmed; empty when the file has no such column.
    QString field(const CsvRecord &row, const QString &column) const;
    // The same for a number: a decimal comma, in a file separated by semicolons, becomes a
    // point.
    QString numberField(const CsvRecord &row, const QString &column) const;

private:
    QHash<QString, int> m_index;
    QList<CsvRecord> m_rows;
    FileErrors m_errors;
    QChar m_separator = QLatin1Char(',');
};

// The errors of a table and those a file's reader found in its rows, in the order of the
// lines (the table's first where both name one line).
FileErrors inLineOrder(FileErrors errors);

// "FILE line N: text", or "FILE: text" for the file as a whole.
QString errorText(const QString &file, const FileError &error);

// A station 1-247 as written in a file, or nothing.
std::optional<int> stationNumber(const QString &text);

} // namespace commissioning
