#pragma once

// Where each module of a floor hangs: a CSV file with a header line and the columns
// station and label, and optionally port (for a floor wired as several buses):
//
//   station,label
//   3,Room 2.14 north wall
//   4,"Meeting room ""Elbe"", by the door"
//
// An optional column occupancy marks a room that is never empty (never-empty: occupied
// around the clock, as a control room), whose lowest readings are no outdoor air: assess
// gives its sensor no verdict.
//
// survey and read add each row's label; survey also reports a station the file names that
// did not answer.

#include "csv_records.h"

#include <QList>
#include <QString>

namespace commissioning {

struct StationLabel
{
    QString port; // empty: the station on any port
    int station = 0;
    QString label;
    bool neverEmpty = false; // occupancy never-empty
    int line = 0;
};

class LabelFile
{
public:
    static std::variant<LabelFile, FileErrors> parse(const QByteArray &text);

    const QList<StationLabel> &labels() const { return m_labels; }
    // The entry for a station found on a port, named as the user named it or by its device;
    // an entry with a port before one without.
    const StationLabel *find(const QString &port, const QString &device, int station) const;
    QString labelOf(const QString &port, const QString &device, int station) const;
    // The stations the file names, each once, in the file's order.
    QList<int> stations() const;
    // Those of them on a port (named as the user named it or by its device), or on any port.
    QList<int> stationsOn(const QString &port, const QString &device) const;

private:
    QList<StationLabel> m_labels;
};

} // namespace commissioning
