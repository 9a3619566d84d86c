#pragma once

// The readings of every station, kept as one bin a minute (the sum and count of its good
// readings, whether a row with an error fell in it, the offset it was written with), in a
// block a UTC day, for the last days only: memory grows with the stations and the days
// assessed, never with the rows. Rows may come in any order, from files that overlap: a
// station's row in a second that already has one is the same reading again and is counted
// once.

#include <QString>

#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace assess {

constexpr int kMinutesADay = 1440;

// One minute of a station's readings: the mean of its good readings, or NaN when it had only
// rows with an error (a gap that the time covered must not bridge).
struct MinutePoint
{
    qint64 minute = 0; // UTC minutes since the epoch
    int offset = 0;    // minutes from UTC, as the rows wrote it
    double ppm = NAN;

    bool good() const { return !std::isnan(ppm); }
    // The calendar day of the building's local time, days since the epoch.
    qint64 localDay() const;
};

class StationHistory
{
public:
    // false when the station has a row in that second already.
    bool add(qint64 utcMs, int offsetMinutes, std::optional<int> co2);
    // Drops the blocks of UTC days before day; the rows they held.
    qint64 dropBefore(qint64 utcDay);
    // The minutes with rows, in time order, from minute on.
    std::vector<MinutePoint> points(qint64 fromMinute = 0) const;

private:
    struct Bin
    {
        quint64 seconds = 0; // a bit a second that has a row
        quint32 sum = 0;     // ppm of the good readings
        qint16 offset = 0;
        quint8 good = 0;
        quint8 errors = 0;
    };
    using Day = std::array<Bin, kMinutesADay>;
    std::map<qint64, std::unique_ptr<Day>> m_days;
    qint64 m_lastDay = std::numeric_limits<qint64>::min();
    Day *m_last = nullptr;
};

// A station as the input names it.
struct StationKey
{
    QString port; // the bus
    int station = 0;
};

// Every station's history, and what the rows held besides.
class FloorHistory
{
public:
    // keepDays: the local days assessed; older blocks go as newer rows come.
    explicit FloorHistory(int keepDays);

    struct Entry
    {
        StationKey key;
        QString label; // from the rows' label column, the last one seen
        StationHistory history;
    };

    // A good reading (co2) or a row with an error (no co2). label is as written (may be
    // empty). false when it was the same reading again.
    bool add(std::string_view port, int station, qint64 utcMs, int offsetMinutes,
             std::optional<int> co2, std::string_view label = {});

    const std::vector<std::unique_ptr<Entry>> &stations() const { return m_entries; }
    std::optional<qint64> newestUtcMs() const { return m_newest; }
    // The offset the newest row was written with: the local day the window ends on.
    int newestOffset() const { return m_newestOffset; }
    qint64 rows() const { return m_rows; }
    qint64 gapRows() const { return m_gaps; }
    qint64 repeatedRows() const { return m_repeated; }
    qint64 olderRows() const { return m_older; }

private:
    Entry &entry(std::string_view port, int station);
    void advance(qint64 utcMs, int offsetMinutes);

    int m_keepDays;
    std::unordered_map<std::string, std::size_t> m_index;
    std::vector<std::unique_ptr<Entry>> m_entries;
    std::string m_lookup; // reused for each row's key
    Entry *m_lastEntry = nullptr;
    std::string m_lastKey;
    std::optional<qint64> m_newest;
    int m_newestOffset = 0;
    qint64 m_oldestKeptDay = std::numeric_limits<qint64>::min();
    qint64 m_rows = 0, m_gaps = 0, m_repeated = 0, m_older = 0;
};

} // namespace assess
