#pragma once

// A measurement as it is logged: when, from which port and station, the four quantities,
// or what went wrong instead. co2ctl's `read` rows and the window's recording share this
// row: time,port,station,co2_ppm,temperature_c,humidity_rh,illuminance_lux,error.

#include "modbus/exchange_error.h"
#include "module/measurement.h"
#include "table_rows.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace record {

struct Reading
{
    QDateTime time;
    QString port; // as the user named it: "COM4", "/dev/ttyUSB0"
    int station = 0;
    module::Measurement measurement;
    // What kept it from giving values; they are left empty when set.
    std::optional<modbus::ExchangeError> error;
};

QStringList readingColumns();
Row readingRow(const Reading &reading);

} // namespace record
