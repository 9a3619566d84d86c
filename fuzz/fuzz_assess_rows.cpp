// Any bytes as a file of reading rows for co2ctl assess: every line is a header, a row or a
// reason, a row's values are in their ranges and point into its line, and the rows that come
// out are assessed without a fault: verdicts agree with their deviations, the category shares
// add up to the hours.

#include "assess/reading_rows.h"
#include "assess/station_assessment.h"
#include "assess/station_history.h"

#include <cmath>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    assess::FloorHistory floor(3);
    std::optional<assess::ReadingColumns> columns;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!columns) {
            const auto header = assess::parseReadingHeader(line);
            if (const auto *c = std::get_if<assess::ReadingColumns>(&header))
                columns = *c;
            else if (std::get<QString>(header).isEmpty())
                __builtin_trap();
            continue;
        }
        const auto row = assess::parseReadingRow(line, *columns);
        if (const auto *why = std::get_if<QString>(&row)) {
            if (why->isEmpty())
                __builtin_trap();
            continue;
        }
        const assess::ReadingRow &r = std::get<assess::ReadingRow>(row);
        if (r.station < 1 || r.station > 247 || r.port.empty()
            || r.port.data() < line.data() || r.port.data() + r.port.size() > line.data() + line.size()
            || (r.co2 && (*r.co2 < 0 || *r.co2 > 65535)) || std::abs(r.time.offsetMinutes) > 24 * 60)
            __builtin_trap();
        floor.add(r.port, r.station, r.time.utcMs, r.time.offsetMinutes, r.co2, r.label);
    }
    if (!floor.newestUtcMs())
        return 0;
    const qint64 lastDay = assess::floorDiv(
        assess::floorDiv(*floor.newestUtcMs(), 60'000) + floor.newestOffset(), assess::kMinutesADay);
    const assess::Settings settings;
    const assess::Window window = assess::windowEndingOn(lastDay, 3);
    QList<assess::StationAssessment> stations;
    for (const auto &entry : floor.stations())
        stations << assess::assessStation(entry->key, entry->label, false, entry->history.points(),
                                          window, settings);
    assess::compareWithBuses(stations, settings);
    for (const assess::StationAssessment &s : std::as_const(stations)) {
        const assess::Verdict v = s.drift.verdict;
        if (v != assess::Verdict::Unknown) {
            const double off = std::abs(*s.drift.deviation);
            if ((v == assess::Verdict::Ok) != (off <= settings.tolerance.ok))
                __builtin_trap();
        }
        double hours = 0;
        for (const double h : s.exposure.categoryHours)
            hours += h;
        if (std::abs(hours - s.exposure.hours) > 1e-6 * (1 + hours)
            || s.exposure.hoursAbove1400 > s.exposure.hoursAbove1000 + 1e-9)
            __builtin_trap();
        if (s.achPerHour && !(*s.achPerHour > 0))
            __builtin_trap();
        if (assess::assessmentRow(s).size() != assess::assessmentColumns().size())
            __builtin_trap();
    }
    return 0;
}
