#include "station_history.h"

#include "reading_rows.h"

namespace assess {

qint64 MinutePoint::localDay() const
{
    return floorDiv(minute + offset, kMinutesADay);
}

bool StationHistory::add(qint64 utcMs, int offsetMinutes, std::optional<int> co2)
{
    const qint64 second = floorDiv(utcMs, 1000);
    const qint64 minute = floorDiv(second, 60);
    const qint64 day = floorDiv(minute, kMinutesADay);
    if (day != m_lastDay) {
        auto &slot = m_days[day];
        if (!slot)
            slot = std::make_unique<Day>();
        m_last = slot.get();
        m_lastDay = day;
    }
    Bin &bin = (*m_last)[std::size_t(minute - day * kMinutesADay)];
    const quint64 bit = quint64(1) << (second - minute * 60);
    if (bin.seconds & bit)
        return false;
    bin.seconds |= bit;
    bin.offset = qint16(offsetMinutes);
    if (co2) {
        bin.sum += quint32(*co2);
        ++bin.good;
    } else if (bin.errors < 255) {
        ++bin.errors;
    }
    return true;
}

qint64 StationHistory::dropBefore(qint64 utcDay)
{
    qint64 dropped = 0;
    while (!m_days.empty() && m_days.begin()->first < utcDay) {
        for (const Bin &b : *m_days.begin()->second)
            dropped += b.good + b.errors;
        m_days.erase(m_days.begin());
    }
    if (m_lastDay < utcDay) {
        m_lastDay = std::numeric_limits<qint64>::min();
        m_last = nullptr;
    }
    return dropped;
}

std::vector<MinutePoint> StationHistory::points(qint64 fromMinute) const
{
    std::vector<MinutePoint> out;
    for (const auto &[day, bins] : m_days) {
        for (int m = 0; m < kMinutesADay; ++m) {
            const Bin &b = (*bins)[std::size_t(m)];
            if (b.good == 0 && b.errors == 0)
                continue;
            const qint64 minute = day * kMinutesADay + m;
            if (minute < fromMinute)
                continue;
            out.push_back({minute, b.offset, b.good ? double(b.sum) / b.good : NAN});
        }
    }
    return out;
}

FloorHistory::FloorHistory(int keepDays)
    : m_keepDays(keepDays)
{}

FloorHistory::Entry &FloorHistory::entry(std::string_view port, int station)
{
    m_lookup.assign(port);
    m_lookup.push_back('\0');
    m_lookup.append(std::to_string(station));
    // Rows come round after round, station after station: the last one is often the one.
    if (m_lastEntry && m_lookup == m_lastKey)
        return *m_lastEntry;
    auto it = m_index.find(m_lookup);
    if (it == m_index.end()) {
        auto e = std::make_unique<Entry>();
        e->key = {fieldText(port), station};
        it = m_index.emplace(m_lookup, m_entries.size()).first;
        m_entries.push_back(std::move(e));
    }
    m_lastKey = m_lookup;
    m_lastEntry = m_entries[it->second].get();
    return *m_lastEntry;
}

void FloorHistory::advance(qint64 utcMs, int offsetMinutes)
{
    if (m_newest && utcMs <= *m_newest)
        return;
    m_newest = utcMs;
    m_newestOffset = offsetMinutes;
    // The window's first local day begins at most a day before its first UTC day: one more
    // block is kept for the offset.
    const qint64 newestDay = floorDiv(floorDiv(utcMs, 60'000), kMinutesADay);
    const qint64 oldest = newestDay - m_keepDays - 1;
    if (oldest > m_oldestKeptDay) {
        m_oldestKeptDay = oldest;
        for (auto &e : m_entries)
            m_older += e->history.dropBefore(oldest);
    }
}

bool FloorHistory::add(std::string_view port, int station, qint64 utcMs, int offsetMinutes,
                       std::optional<int> co2, std::string_view label)
{
    advance(utcMs, offsetMinutes);
    if (floorDiv(floorDiv(utcMs, 60'000), kMinutesADay) < m_oldestKeptDay) {
        ++m_older;
        return true;
    }
    Entry &e = entry(port, station);
    if (!e.history.add(utcMs, offsetMinutes, co2)) {
        ++m_repeated;
        return false;
    }
    ++m_rows;
    if (!co2)
        ++m_gaps;
    if (!label.empty() && e.label.isEmpty())
        e.label = fieldText(label);
    return true;
}

} // namespace assess
