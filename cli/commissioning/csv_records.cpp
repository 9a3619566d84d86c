#include "csv_records.h"

#include "module/registers.h"

#include <QRegularExpression>

namespace commissioning {

std::variant<QList<CsvRecord>, FileError> readCsv(const QByteArray &bytes)
{
    QString text = QString::fromUtf8(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);

    QList<CsvRecord> records;
    CsvRecord record;
    QString field;
    bool quoted = false;     // inside quotes
    bool wasQuoted = false;  // the field under way was quoted (and is closed)
    bool recordOpen = false; // something of the record under way has been read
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
        if (!blank)
            records << record;
        record = CsvRecord{};
        recordOpen = false;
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
        if (c == QLatin1Char(',')) {
            endField();
            recordOpen = true;
            continue;
        }
        if (wasQuoted) {
            if (c.isSpace())
                continue;
            return FileError{line, QStringLiteral("text after a closing quote")};
        }
        if (c == QLatin1Char('"') && field.trimmed().isEmpty()) {
            field.clear();
            quoted = true;
            recordOpen = true;
            continue;
        }
        field += c;
    }
    if (quoted)
        return FileError{record.line, QStringLiteral("a quote that is never closed")};
    endRecord();
    return records;
}

std::variant<CsvTable, FileError> CsvTable::from(const QByteArray &text,
                                                 const QStringList &required)
{
    const auto records = readCsv(text);
    if (const auto *error = std::get_if<FileError>(&records))
        return *error;
    const QList<CsvRecord> &all = std::get<QList<CsvRecord>>(records);
    if (all.isEmpty())
        return FileError{0, QStringLiteral("empty; it wants a header line: %1")
                                .arg(required.join(QLatin1Char(',')))};
    CsvTable table;
    const CsvRecord &header = all.first();
    for (int i = 0; i < header.fields.size(); ++i) {
        const QString name = header.fields[i].trimmed().toLower();
        if (!name.isEmpty() && table.m_index.contains(name))
            return FileError{header.line, QStringLiteral("column \"%1\" twice").arg(name)};
        table.m_index.insert(name, i);
    }
    for (const QString &column : required) {
        if (!table.m_index.contains(column))
            return FileError{header.line,
                             QStringLiteral("the header line names no column \"%1\" (it wants %2)")
                                 .arg(column, required.join(QLatin1Char(',')))};
    }
    for (qsizetype i = 1; i < all.size(); ++i) {
        if (all[i].fields.size() != header.fields.size())
            return FileError{all[i].line, QStringLiteral("%1 fields where the header has %2")
                                              .arg(all[i].fields.size())
                                              .arg(header.fields.size())};
        table.m_rows << all[i];
    }
    return table;
}

QString CsvTable::field(const CsvRecord &row, const QString &column) const
{
    const int i = m_index.value(column, -1);
    return i < 0 ? QString() : row.fields.value(i).trimmed();
}

QString errorText(const QString &file, const FileError &error)
{
    if (error.line == 0)
        return QStringLiteral("%1: %2").arg(file, error.text);
    return QStringLiteral("%1 line %2: %3").arg(file).arg(error.line).arg(error.text);
}

std::optional<int> stationNumber(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,3}$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    const int n = text.toInt();
    if (n < module::kFirstStation || n > module::kLastStation)
        return std::nullopt;
    return n;
}

} // namespace commissioning
