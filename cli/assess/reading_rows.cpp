/*
 * Turns lines of CSV into typed readings without copying their text. parseReadingHeader() finds
 * once where each named column stands, and parseReadingRow() uses those positions for each line
 * after it; both cut the line with splitFields(). A row's port and label are views into the line,
 * so the line must outlive the row. Bad input is not thrown but returned: the first check that
 * fails gives a sentence in place of the value.
 */
#include "reading_rows.h"

#include <QStringList>

#include <array>
#include <charconv>

namespace assess {

namespace {

// Up to this many fields are cut out of a row; the reading rows have nine.
constexpr int kMaxFields = 32;

struct Fields
{
    // Views into the line that was cut, still with their quotes.
    std::array<std::string_view, kMaxFields> at;
    // Can exceed kMaxFields, so it must be checked before it is used as a bound for at.
    int count = 0;
    // When set, cutting stopped early and the other two members describe only part of the line.
    bool badQuote = false;
};

// The fields of a CSV line (RFC 4180), each as written: a quoted field keeps its quotes, and
// fieldText() takes them off. A line with more fields than kMaxFields counts them all.
Fields splitFields(std::string_view line)
{
    Fields f;
    std::size_t i = 0;
    const std::size_t n = line.size();
    // One field a pass. The end of the line is tested after the field is counted, so an empty line
    // has one empty field and "a,b," has three.
    while (true) {
        const std::size_t start = i;
        // Only a quote in the very first place opens a quoted field; after a blank it is plain
        // text, and the field ends at the next comma.
        if (i < n && line[i] == '"') {
            ++i;
            while (true) {
                if (i >= n) {
                    f.badQuote = true;
                    return f;
                }
                if (line[i] == '"') {
                    // Two quotes in a row are text and do not close the field: "a""b" is cut as
                    // one field of six characters.
                    if (i + 1 < n && line[i + 1] == '"') {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            // Only a comma or the end of the line may follow a closing quote, so "a"b is refused.
            if (i < n && line[i] != ',') {
                f.badQuote = true;
                return f;
            }
        } else {
            while (i < n && line[i] != ',')
                ++i;
        }
        if (f.count < kMaxFields)
            f.at[std::size_t(f.count)] = line.substr(start, i - start);
        ++f.count;
        if (i >= n)
            return f;
        ++i; // the comma
    }
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The text of a field without its quotes; doubled quotes inside stand for one.
std::string_view unquoted(std::string_view field)
{
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"')
        return field.substr(1, field.size() - 2);
    return field;
}

// Reads exactly count digits, with no sign or blank allowed, and leaves value untouched when it
// fails. It checks the length itself, so callers may ask past the end.
bool digitsAt(std::string_view s, std::size_t at, std::size_t count, int &value)
{
    if (at + count > s.size())
        return false;
    int v = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        const char c = s[i];
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    value = v;
    return true;
}

QString shown(std::string_view s)
{
    if (s.size() > 40)
        return QString::fromUtf8(s.data(), 40) + QStringLiteral("...");
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

} // namespace

QString fieldText(std::string_view field)
{
    // Blanks outside the quotes go first, or they would hide the quotes from the test below;
    // blanks inside the quotes stay.
    field = trimmed(field);
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"')
        return QString::fromUtf8(field.data() + 1, qsizetype(field.size() - 2))
            .replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return QString::fromUtf8(field.data(), qsizetype(field.size()));
}

// Years are counted from March, which puts the leap day last: 1970-01-01 is day 306 of year 1969
// and gives 719468 - 719468 = 0. The date is not checked; a day past the month's end runs on into
// the next month, and parseRowTime() relies on that.
qint64 daysFromCivil(int year, int month, int day)
{
    // Howard Hinnant's days_from_civil.
    const qint64 y = month <= 2 ? year - 1 : year;
    const qint64 era = floorDiv(y, 400);
    const qint64 yoe = y - era * 400;
    const qint64 doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(qint64 days, int &year, int &month, int &day)
{
    const qint64 z = days + 719468;
    const qint64 era = floorDiv(z, 146097);
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the March-based year before, so they get the year added back.
    year = int(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

std::optional<RowTime> parseRowTime(std::string_view s)
{
    int year, month, day, hour, minute, second;
    // The length test stands before the first direct index; after it, places 0 to 18 exist.
    if (!digitsAt(s, 0, 4, year) || s.size() < 19 || s[4] != '-' || !digitsAt(s, 5, 2, month)
        || s[7] != '-' || !digitsAt(s, 8, 2, day) || (s[10] != 'T' && s[10] != ' ')
        || !digitsAt(s, 11, 2, hour) || s[13] != ':' || !digitsAt(s, 14, 2, minute) || s[16] != ':'
        || !digitsAt(s, 17, 2, second))
        return std::nullopt;
    // Second 60 is let through for leap seconds and counts as the first second of the next minute
    // in the sum below.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    std::size_t i = 19;
    int ms = 0;
    if (i < s.size() && s[i] == '.') {
        ++i;
        int digits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            // Digits after the third are cut off, not rounded: .1259 gives 125 ms. Shorter
            // fractions are filled up below, so .5 gives 500.
            if (digits < 3)
                ms = ms * 10 + (s[i] - '0');
            ++digits;
            ++i;
        }
        if (digits == 0)
            return std::nullopt;
        for (int d = digits; d < 3; ++d)
            ms *= 10;
    }
    int offset = 0;
    if (i < s.size() && s[i] == 'Z') {
        ++i;
    } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        int oh, om;
        if (!digitsAt(s, i + 1, 2, oh) || i + 3 >= s.size() || s[i + 3] != ':'
            || !digitsAt(s, i + 4, 2, om) || oh > 23 || om > 59)
            return std::nullopt;
        // The sign covers the minutes too: -05:30 is -330.
        offset = (oh * 60 + om) * (s[i] == '-' ? -1 : 1);
        i += 6;
    } else {
        return std::nullopt; // a time without its offset says no day
    }
    if (i != s.size())
        return std::nullopt;
    // A day that the month does not have (2026-02-30).
    int y2, m2, d2;
    // The way there and back shows an impossible day: 2026-02-30 returns as 2 March, and 2 is not
    // 30.
    const qint64 days = daysFromCivil(year, month, day);
    civilFromDays(days, y2, m2, d2);
    if (d2 != day)
        return std::nullopt;
    // The local clock time is first counted as if it were UTC, then the offset is taken off: 09:15
    // at +01:00 is 08:15 UTC.
    const qint64 localMs = ((days * 24 + hour) * 60 + minute) * 60'000 + qint64(second) * 1000 + ms;
    return RowTime{localMs - qint64(offset) * 60'000, offset};
}

std::variant<ReadingColumns, QString> parseReadingHeader(std::string_view line)
{
    if (line.size() >= 3 && line.substr(0, 3) == "\xEF\xBB\xBF")
        line.remove_prefix(3); // a byte order mark, as spreadsheets save
    const Fields f = splitFields(trimmed(line));
    // Refusing wide headers here lets parseReadingRow() index its fields without a check, since a
    // row must have as many fields as its header.
    if (f.badQuote || f.count > kMaxFields)
        return QStringLiteral("not a header of reading rows");
    ReadingColumns c;
    c.count = f.count;
    // Unknown names are passed over, and of two columns with the same name the later one counts.
    for (int i = 0; i < f.count; ++i) {
        const std::string_view name = trimmed(unquoted(f.at[std::size_t(i)]));
        if (name == "time")
            c.time = i;
        else if (name == "port")
            c.port = i;
        else if (name == "station")
            c.station = i;
        else if (name == "co2_ppm")
            c.co2 = i;
        else if (name == "error")
            c.error = i;
        else if (name == "label")
            c.label = i;
    }
    // Gathers all the missing names, so that one message tells them together. label is optional
    // and not among them.
    QStringList missing;
    if (c.time < 0)
        missing << QStringLiteral("time");
    if (c.port < 0)
        missing << QStringLiteral("port");
    if (c.station < 0)
        missing << QStringLiteral("station");
    if (c.co2 < 0)
        missing << QStringLiteral("co2_ppm");
    if (c.error < 0)
        missing << QStringLiteral("error");
    if (!missing.isEmpty())
        return QStringLiteral("not a header of reading rows (time,port,station,co2_ppm,...,error): "
                              "no %1")
            .arg(missing.join(QStringLiteral(", no ")));
    return c;
}

std::variant<ReadingRow, QString> parseReadingRow(std::string_view line,
                                                  const ReadingColumns &columns)
{
    // The line end must go before the cut: a carriage return behind the closing quote of the last
    // field would make it a bad quote.
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    const Fields f = splitFields(line);
    if (f.badQuote)
        return QStringLiteral("a quote that does not close its field");
    if (f.count != columns.count)
        return QStringLiteral("%1 fields where the header has %2").arg(f.count).arg(columns.count);
    const auto field = [&](int i) { return trimmed(unquoted(f.at[std::size_t(i)])); };

    ReadingRow row;
    const std::string_view time = field(columns.time);
    const auto t = parseRowTime(time);
    if (!t)
        return QStringLiteral("time \"%1\" is not an ISO 8601 time with its offset")
            .arg(shown(time));
    row.time = *t;
    row.port = field(columns.port);
    if (row.port.empty())
        return QStringLiteral("no port");
    const std::string_view station = field(columns.station);
    const auto [end, ec]
        = std::from_chars(station.data(), station.data() + station.size(), row.station);
    // from_chars stops at the first character that does not fit, so the end is compared too;
    // without that, 12a would pass as 12.
    if (ec != std::errc() || end != station.data() + station.size() || row.station < 1
        || row.station > 247)
        return QStringLiteral("station \"%1\" is not 1-247").arg(shown(station));
    // Kept as written, quotes included; fieldText() makes the readable text from it.
    if (columns.label >= 0)
        row.label = f.at[std::size_t(columns.label)];
    // Tested after time, port and station, so a gap still needs these to be valid, and before
    // co2_ppm, whose content is then ignored.
    if (!field(columns.error).empty())
        return row; // a gap
    const std::string_view co2 = field(columns.co2);
    if (co2.empty())
        return QStringLiteral("neither co2_ppm nor error");
    // co2_ppm is a whole number of ppm; a decimal part (another program's log) is rounded.
    double value = 0;
    const auto [cend, cec] = std::from_chars(co2.data(), co2.data() + co2.size(), value);
    // Written as a negation so that NaN, which from_chars accepts, is refused as well.
    if (cec != std::errc() || cend != co2.data() + co2.size() || !(value >= 0) || value > 65535)
        return QStringLiteral("co2_ppm \"%1\" is not 0-65535").arg(shown(co2));
    // Adding a half before the cut rounds to the nearest: 612.5 becomes 613.
    row.co2 = int(value + 0.5);
    return row;
}

} // namespace assess
