/*
 * Reads CSV bytes into records and looks their fields up by column name for the file readers.
 * CsvTable::from calls readCsv with commas, and again with semicolons if the comma header lacks a
 * required column, then indexes the header and turns rows of the wrong length into errors. Readers
 * go through rows(), fetch values with field or numberField, append their own errors to errors()
 * and sort the two with inLineOrder. The separator found is kept, since numberField depends on it.
 */
#include "csv_records.h"

#include "module/registers.h"

#include <QRegularExpression>

#include <algorithm>

namespace commissioning {

CsvText readCsv(const QByteArray &bytes, QChar separator)
{
    QString text = QString::fromUtf8(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);

    CsvText result;
    CsvRecord record;
    QString field;
    bool quoted = false;     // inside quotes
    bool wasQuoted = false;  // the field under way was quoted (and is closed)
    bool recordOpen = false; // something of the record under way has been read
    bool spoilt = false;     // the record under way is refused, up to its end
    int line = 1;
    record.line = 1;

    const auto endField = [&] {
        record.fields << (wasQuoted ? field : field.trimmed());
        field.clear();
        wasQuoted = false;
    };
    const auto endRecord = [&] {
        endField();
        const bool blank
            = record.fields.size() == 1 && record.fields.first().isEmpty() && !recordOpen;
        if (!blank && !spoilt)
            result.records << record;
        record = CsvRecord{};
        recordOpen = false;
        spoilt = false;
    };

    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                    wasQuoted = true;
                }
            } else {
                if (c == QLatin1Char('\n'))
                    ++line;
                field += c;
            }
            continue;
        }
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
            continue;
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            endRecord();
            ++line;
            record.line = line;
            continue;
        }
        // Stands after the line-end test, so a refused record is skipped up to its line end and
        // reading goes on with the next. A quote in the skipped part opens nothing.
        if (spoilt)
            continue;
        if (c == separator) {
            endField();
            recordOpen = true;
            continue;
        }
        if (wasQuoted) {
            if (c.isSpace())
                continue;
            result.errors << FileError{line, QStringLiteral("text after a closing quote")};
            spoilt = true;
            continue;
        }
        // A quote opens a quoted field where just blanks stand before it; in ab"c it is plain
        // text.
        if (c == QLatin1Char('"') && field.trimmed().isEmpty()) {
            field.clear();
            quoted = true;
            recordOpen = true;
            continue;
        }
        field += c;
    }
    if (quoted) {
        // The open quote has swallowed the rest of the text, so the error names the line where the
        // record starts. That record is dropped, the earlier ones are kept.
        result.errors << FileError{record.line, QStringLiteral("a quote that is never closed")};
        return result;
    }
    endRecord();
    return result;
}

namespace {

// What a header line lacks of the required columns, or nothing when it has them all.
std::optional<QString> missingColumn(const QStringList &header, const QStringList &required)
{
    QStringList names;
    for (const QString &f : header)
        names << f.trimmed().toLower();
    for (const QString &column : required) {
        if (!names.contains(column))
            return column;
    }
    return std::nullopt;
}

} // namespace

std::variant<CsvTable, FileErrors> CsvTable::from(const QByteArray &text,
                                                  const QStringList &required)
{
    const QString wanted = required.join(QLatin1Char(','));
    // Commas first; semicolons when the commas give no header that will do.
    CsvText csv = readCsv(text);
    QChar separator = QLatin1Char(',');
    const auto commaMissing = csv.records.isEmpty()
                                  ? std::optional<QString>()
                                  : missingColumn(csv.records.first().fields, required);
    if (commaMissing) {
        CsvText semicolons = readCsv(text, QLatin1Char(';'));
        // Semicolons win with a complete header, or with more fields than the commas gave, so that
        // the refusal fits the file. For "station;value" where station, parameter and value are
        // wanted, commas give one field and would report station missing; semicolons give two and
        // report parameter.
        const bool better
            = !semicolons.records.isEmpty()
              && (!missingColumn(semicolons.records.first().fields, required)
                  || semicolons.records.first().fields.size() > csv.records.first().fields.size());
        if (better) {
            csv = semicolons;
            separator = QLatin1Char(';');
        }
    }
    if (csv.records.isEmpty()) {
        if (!csv.errors.isEmpty())
            return csv.errors;
        return FileErrors{{0, QStringLiteral("empty; it wants a header line: %1").arg(wanted)}};
    }

    CsvTable table;
    table.m_separator = separator;
    const CsvRecord &header = csv.records.first();
    if (const auto missing = missingColumn(header.fields, required)) {
        QString why = QStringLiteral("the header line names no column \"%1\" (it wants %2)")
                          .arg(*missing, wanted);
        // A separator co2ctl does not read, said as what it is rather than as a missing column.
        if (header.fields.size() == 1 && header.fields.first().contains(QLatin1Char('\t')))
            why += QStringLiteral("; its fields are separated by tabs, where co2ctl reads "
                                  "commas or semicolons: save the file as CSV");
        return FileErrors{{header.line, why}};
    }
    for (int i = 0; i < header.fields.size(); ++i) {
        const QString name = header.fields[i].trimmed().toLower();
        // Two columns of one name would leave it open which one field reads. Columns without a
        // name may repeat, as nobody asks for them.
        if (!name.isEmpty() && table.m_index.contains(name))
            return FileErrors{{header.line, QStringLiteral("column \"%1\" twice").arg(name)}};
        table.m_index.insert(name, i);
    }
    table.m_errors = csv.errors;
    for (qsizetype i = 1; i < csv.records.size(); ++i) {
        const CsvRecord &row = csv.records[i];
        if (row.fields.size() != header.fields.size()) {
            table.m_errors << FileError{row.line,
                                        QStringLiteral("%1 fields where the header has %2")
                                            .arg(row.fields.size())
                                            .arg(header.fields.size())};
            continue;
        }
        table.m_rows << row;
    }
    table.m_errors = inLineOrder(table.m_errors);
    return table;
}

FileErrors inLineOrder(FileErrors errors)
{
    std::stable_sort(errors.begin(), errors.end(),
                     [](const FileError &a, const FileError &b) { return a.line < b.line; });
    return errors;
}

QString CsvTable::field(const CsvRecord &row, const QString &column) const
{
    // The index holds lower-case names, so column must be given in lower case too.
    const int i = m_index.value(column, -1);
    return i < 0 ? QString() : row.fields.value(i).trimmed();
}

QString CsvTable::numberField(const CsvRecord &row, const QString &column) const
{
    QString text = field(row, column);
    // In a semicolon file "0,5" becomes "0.5". "1.234,5" and "1,234,5" are left as they are,
    // because their comma may group thousands, and the number check that follows sees them as
    // typed.
    if (m_separator == QLatin1Char(';') && text.count(QLatin1Char(',')) == 1
        && !text.contains(QLatin1Char('.')))
        text.replace(QLatin1Char(','), QLatin1Char('.'));
    return text;
}

QString errorText(const QString &file, const FileError &error)
{
    if (error.line == 0)
        return QStringLiteral("%1: %2").arg(file, error.text);
    return QStringLiteral("%1 line %2: %3").arg(file).arg(error.line).arg(error.text);
}

std::optional<int> stationNumber(const QString &text)
{
    // The pattern keeps out signs, blanks and longer numbers before toInt; leading zeros pass, so
    // "007" is station 7.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,3}$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    const int n = text.toInt();
    if (n < module::kFirstStation || n > module::kLastStation)
        return std::nullopt;
    return n;
}

} // namespace commissioning
