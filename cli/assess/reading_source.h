#pragma once

// Where assess takes readings from, behind one interface: a file of reading rows
// (csv_reading_file.h) or Prometheus's HTTP API (prometheus_source.h). A source puts what it
// reads into the floor's history and says what it passed over.

#include "station_history.h"

#include <QString>

#include <functional>

namespace assess {

class ReadingSource
{
public:
    // One line for stderr: a line passed over, a series without a station.
    using Problem = std::function<void(const QString &text)>;

    virtual ~ReadingSource() = default;
    // What the assumptions name it by: the file, the server.
    virtual QString name() const = 0;
    // Reads every reading into floor. The reason when the source as a whole could not be
    // read (then what it gave before stays in floor).
    virtual std::optional<QString> readInto(FloorHistory &floor, const Problem &problem) = 0;
    // Lines or series passed over.
    virtual qint64 skipped() const = 0;
};

} // namespace assess
