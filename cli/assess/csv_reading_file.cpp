/*
 * Feeds the reading rows of one CSV file into a FloorHistory, one block at a time. readInto() cuts
 * its buffer into lines, takes the first that is not blank as the header that fixes the columns,
 * and parses the later ones against it. A file that won't open or read, or has no usable header,
 * ends the call with a text; a bad row only goes through passOver(), which counts it.
 */
#include "csv_reading_file.h"

#include "reading_rows.h"

#include <QFile>

#include <cstring>

namespace assess {

namespace {

constexpr qint64 kBlockBytes = 4 << 20;

} // namespace

CsvReadingFile::CsvReadingFile(QString path)
    : m_path(std::move(path))
{}

// The count goes up before the test, so the 20th problem is still named and the 21st is only
// counted, for the closing line of readInto().
void CsvReadingFile::passOver(qint64 line, const QString &why, const Problem &problem)
{
    ++m_skipped;
    if (m_skipped <= kShownProblems)
        problem(QStringLiteral("%1:%2: %3").arg(m_path).arg(line).arg(why));
}

std::optional<QString> CsvReadingFile::readInto(FloorHistory &floor, const Problem &problem)
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    std::optional<ReadingColumns> columns;
    QByteArray buffer;
    qint64 lineNumber = 0;
    bool atEnd = false;
    qsizetype start = 0;
    while (!atEnd) {
        // Whatever is left of the last block first, then the next block.
        buffer.remove(0, start);
        start = 0;
        const qsizetype kept = buffer.size();
        buffer.resize(kept + kBlockBytes);
        const qint64 got = file.read(buffer.data() + kept, kBlockBytes);
        // Rows added from earlier blocks stay in floor when a later read fails.
        if (got < 0)
            return file.errorString();
        buffer.resize(kept + got);
        // The end shows only as a read of 0 bytes, so a round without new data follows the last
        // block; there a last line without a newline is taken.
        atEnd = got == 0;
        // Fetched anew each round because resize() may move the bytes. The views cut from it hold
        // only until the buffer next changes.
        const char *data = buffer.constData();
        while (start < buffer.size()) {
            const void *nl = std::memchr(data + start, '\n', std::size_t(buffer.size() - start));
            qsizetype end;
            if (nl)
                end = static_cast<const char *>(nl) - data;
            else if (atEnd)
                end = buffer.size();
            else
                break; // the line goes on in the next block
            std::string_view line(data + start, std::size_t(end - start));
            // After a last line without a newline this is one past the buffer's size; atEnd is set
            // by then, so both loops stop.
            start = end + 1;
            ++lineNumber;
            while (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            if (line.find_first_not_of(" \t") == std::string_view::npos)
                continue;
            if (!columns) {
                const auto header = parseReadingHeader(line);
                if (const auto *why = std::get_if<QString>(&header))
                    return QStringLiteral("line %1: %2").arg(lineNumber).arg(*why);
                columns = std::get<ReadingColumns>(header);
                continue;
            }
            const auto row = parseReadingRow(line, *columns);
            if (const auto *why = std::get_if<QString>(&row)) {
                // A header again: files joined with cat.
                if (std::holds_alternative<ReadingColumns>(parseReadingHeader(line)))
                    continue;
                passOver(lineNumber, *why, problem);
                continue;
            }
            const ReadingRow &r = std::get<ReadingRow>(row);
            floor.add(r.port, r.station, r.time.utcMs, r.time.offsetMinutes, r.co2, r.label);
        }
    }
    if (!columns)
        return QStringLiteral("no header line: not a file of reading rows");
    if (m_skipped > kShownProblems)
        problem(QStringLiteral("%1: %2 more lines that are not rows passed over")
                    .arg(m_path)
                    .arg(m_skipped - kShownProblems));
    return std::nullopt;
}

} // namespace assess
