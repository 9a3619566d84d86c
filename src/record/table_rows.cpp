#include "table_rows.h"

namespace record {

namespace {

QByteArray csvField(const QString &field)
{
    QByteArray bytes = field.toUtf8();
    if (!bytes.contains(',') && !bytes.contains('"') && !bytes.contains('\r')
        && !bytes.contains('\n'))
        return bytes;
    bytes.replace("\"", "\"\"");
    return '"' + bytes + '"';
}

// A JSON string literal, with the escapes JSON requires.
QByteArray jsonString(const QString &text)
{
    QByteArray out = "\"";
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toLatin1();
            else
                out += QString(c).toUtf8();
        }
    }
    return out + '"';
}

} // namespace

QByteArray csvLine(const QStringList &fields)
{
    QByteArray line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += ',';
        line += csvField(fields[i]);
    }
    return line + "\r\n";
}

QByteArray csvHeader(const QStringList &columns)
{
    return csvLine(columns);
}

QByteArray csvRow(const Row &row)
{
    QStringList fields;
    fields.reserve(row.size());
    for (const Cell &c : row)
        fields << c.text;
    return csvLine(fields);
}

QByteArray jsonLine(const QStringList &columns, const Row &row)
{
    QByteArray line = "{";
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (i > 0)
            line += ',';
        line += jsonString(columns[i]) + ':';
        const Cell cell = i < row.size() ? row[i] : Cell{};
        switch (cell.kind) {
        case Cell::Kind::Empty:
            line += "null";
            break;
        case Cell::Kind::Number:
            line += cell.text.toLatin1();
            break;
        case Cell::Kind::Text:
            line += jsonString(cell.text);
            break;
        }
    }
    return line + "}\n";
}

QString isoTime(const QDateTime &time)
{
    const int offset = time.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))
           + (offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
           + QStringLiteral("%1:%2")
                 .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                 .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

} // namespace record
