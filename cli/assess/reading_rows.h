#pragma once

// The reading rows of co2ctl read and log, and of the window's recording, as assess takes
// them in: a header line that names the columns (time, port, station, co2_ppm and error at
// least; label and the other quantities are passed over or kept), then one row a reading.
// Pure and fast: a line is a span of bytes, cut at its commas without a QString, so that a
// week of a large building (millions of rows) is read in seconds.

#include <QString>

#include <optional>
#include <string_view>
#include <variant>

namespace assess {

// A time as the rows write it, "2026-12-16T09:15:02.125+01:00": the instant, and the offset
// from UTC it was written with (the building's local time then).
struct RowTime
{
    qint64 utcMs = 0;
    int offsetMinutes = 0;
};

// ISO 8601 with seconds, optional fraction, and an offset (+hh:mm, -hh:mm or Z).
std::optional<RowTime> parseRowTime(std::string_view text);

// Where each needed column stands in a file's rows.
struct ReadingColumns
{
    int time = -1;
    int port = -1;
    int station = -1;
    int co2 = -1;
    int error = -1;
    int label = -1; // read --labels adds it; -1 when absent
    int count = 0;  // fields a row has
};

// The columns of a header line, or why it is none (a missing column named).
std::variant<ReadingColumns, QString> parseReadingHeader(std::string_view line);

// One row. A row with an error is a gap: no value. port and label point into the line.
struct ReadingRow
{
    RowTime time;
    std::string_view port;
    int station = 0;
    std::optional<int> co2; // empty: the row has an error
    std::string_view label;
};

// A row of a file whose header gave columns, or why the line is none.
std::variant<ReadingRow, QString> parseReadingRow(std::string_view line,
                                                  const ReadingColumns &columns);

// A field's text as a row writes it, quotes taken off and doubled quotes made single.
QString fieldText(std::string_view field);

// The days since 1970-01-01 of a civil date (proleptic Gregorian), and back.
qint64 daysFromCivil(int year, int month, int day);
void civilFromDays(qint64 days, int &year, int &month, int &day);

// Division rounded towards minus infinity: the day of a minute before 1970 too.
constexpr qint64 floorDiv(qint64 a, qint64 b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

} // namespace assess
