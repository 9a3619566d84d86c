/*
 * Maps stations, with an optional port, to labels. parse checks the rows in file order and returns
 * a LabelFile, or the errors in line order if a line is bad, so the lookups work on entries with a
 * valid station, a label and no double. find picks the entry for a module and labelOf takes its
 * text from there; stations and stationsOn list the station numbers the file names.
 */
#include "label_file.h"

#include <algorithm>

namespace commissioning {

std::variant<LabelFile, FileErrors> LabelFile::parse(const QByteArray &text)
{
    const auto table = CsvTable::from(text, {QStringLiteral("station"), QStringLiteral("label")});
    if (const auto *errors = std::get_if<FileErrors>(&table))
        return *errors;
    const CsvTable &t = std::get<CsvTable>(table);
    LabelFile file;
    FileErrors errors;
    for (const CsvRecord &row : t.rows()) {
        StationLabel entry;
        entry.line = row.line;
        // port and occupancy are not among the required columns. Without them field gives an empty
        // text, which means any port and no mark.
        entry.port = t.field(row, QStringLiteral("port"));
        entry.label = t.field(row, QStringLiteral("label"));
        const QString station = t.field(row, QStringLiteral("station"));
        const auto n = stationNumber(station);
        if (!n) {
            errors << FileError{row.line,
                                QStringLiteral("station \"%1\" is not 1-247").arg(station)};
            continue;
        }
        entry.station = *n;
        const QString occupancy = t.field(row, QStringLiteral("occupancy"));
        if (!occupancy.isEmpty() && occupancy != QLatin1String("never-empty")) {
            errors << FileError{row.line, QStringLiteral("occupancy \"%1\" is not never-empty "
                                                         "(or empty)")
                                              .arg(occupancy)};
            continue;
        }
        // Past the test above, a text that is not empty can only be never-empty.
        entry.neverEmpty = !occupancy.isEmpty();
        if (entry.label.isEmpty()) {
            errors << FileError{row.line, QStringLiteral("station %1 has no label").arg(*n)};
            continue;
        }
        // Station and port together make an entry unique: station 3 on COM5, on COM6 and without a
        // port may stand side by side, while a second 3 on COM5 is refused.
        const auto before = std::find_if(
            file.m_labels.cbegin(), file.m_labels.cend(), [&](const StationLabel &b) {
                return b.station == entry.station && b.port == entry.port;
            });
        if (before != file.m_labels.cend()) {
            errors << FileError{
                row.line,
                QStringLiteral("station %1%2 is labelled on line %3 already")
                    .arg(*n)
                    .arg(entry.port.isEmpty() ? QString() : QStringLiteral(" on ") + entry.port)
                    .arg(before->line)};
            continue;
        }
        file.m_labels << entry;
    }
    errors = inLineOrder(t.errors() + errors);
    if (!errors.isEmpty())
        return errors;
    return file;
}

const StationLabel *LabelFile::find(const QString &port, const QString &device, int station) const
{
    const StationLabel *anyPort = nullptr;
    for (const StationLabel &l : m_labels) {
        if (l.station != station)
            continue;
        // An entry without a port is held back while the loop goes on, because a later one that
        // names the port must win. The pointer returned leads into m_labels, so it holds as long
        // as this LabelFile lives unchanged.
        if (l.port.isEmpty())
            anyPort = anyPort ? anyPort : &l;
        else if (l.port == port || (!device.isEmpty() && l.port == device))
            return &l;
    }
    return anyPort;
}

QString LabelFile::labelOf(const QString &port, const QString &device, int station) const
{
    const StationLabel *l = find(port, device, station);
    return l ? l->label : QString();
}

QList<int> LabelFile::stations() const
{
    QList<int> stations;
    for (const StationLabel &l : m_labels) {
        // A station labelled on two ports is listed once.
        if (!stations.contains(l.station))
            stations << l.station;
    }
    return stations;
}

QList<int> LabelFile::stationsOn(const QString &port, const QString &device) const
{
    QList<int> stations;
    for (const StationLabel &l : m_labels) {
        const bool here
            = l.port.isEmpty() || l.port == port || (!device.isEmpty() && l.port == device);
        if (here && !stations.contains(l.station))
            stations << l.station;
    }
    return stations;
}

} // namespace commissioning
