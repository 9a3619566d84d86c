#pragma once

// The CSV files an integrator prepares in a spreadsheet (labels, expectations, parameters to
// write): RFC 4180 records with the line each starts on, so that a bad one can be named. A
// header line names the columns; files read by name, so that columns may come in any order
// and extra ones (param get's time, port, register) are passed over.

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

// The records of text (UTF-8, a byte order mark passed over), blank lines left out. Quoted
// fields may hold commas, doubled quotes and line breaks; blanks around an unquoted field are
// dropped. A quote that is never closed, or text after a closing quote, is an error.
std::variant<QList<CsvRecord>, FileError> readCsv(const QByteArray &text);

// A file's records by column name: the header, then the rows.
class CsvTable
{
public:
    // The header must name every column of required; a row must have as many fields as it.
    static std::variant<CsvTable, FileError> from(const QByteArray &text,
                                                  const QStringList &required);

    const QList<CsvRecord> &rows() const { return m_rows; }
    bool has(const QString &column) const { return m_index.contains(column); }
    // The field of a row under column, trimmed; empty when the file has no such column.
    QString field(const CsvRecord &row, const QString &column) const;

private:
    QHash<QString, int> m_index;
    QList<CsvRecord> m_rows;
};

// "FILE line N: text", or "FILE: text" for the file as a whole.
QString errorText(const QString &file, const FileError &error);

// A station 1-247 as written in a file, or nothing.
std::optional<int> stationNumber(const QString &text);

} // namespace commissioning
