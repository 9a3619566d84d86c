#pragma once

// A measurement as it is logged: when, from which port and station, the four quantities,
// or what went wrong instead. co2ctl's `read` rows and the window's recording share this
// row: time,port,station,co2_ppm,temperature_c,humidity_rh,illuminance_lux,error.

#include "module/measurement.h"
#include "table_rows.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace record {

// What kept a reading from giving values.
struct ReadError
{
    enum class Kind {
        Timeout,      // no reply in time
        Crc,          // a reply whose CRC is wrong
        Exception,    // the module answered with a Modbus exception
        Malformed,    // a reply of the wrong station, function or length
        Disconnected, // the port went away; the reading was missed
    };
    Kind kind = Kind::Timeout;
    int exceptionCode = 0; // for Exception

    // "timeout", "crc", "exception 2", "malformed", "disconnected"
    QString text() const;

    friend bool operator==(const ReadError &, const ReadError &) = default;
};

struct Reading
{
    QDateTime time;
    QString port; // as the user named it: "COM4", "/dev/ttyUSB0"
    int station = 0;
    module::Measurement measurement;
    std::optional<ReadError> error; // values are left empty when set
};

QStringList readingColumns();
Row readingRow(const Reading &reading);

} // namespace record
