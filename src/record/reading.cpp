#include "reading.h"

namespace record {

QStringList readingColumns()
{
    return {QStringLiteral("time"),
            QStringLiteral("port"),
            QStringLiteral("station"),
            QStringLiteral("co2_ppm"),
            QStringLiteral("temperature_c"),
            QStringLiteral("humidity_rh"),
            QStringLiteral("illuminance_lux"),
            QStringLiteral("error")};
}

Row readingRow(const Reading &reading)
{
    Row row{Cell::textOf(isoTime(reading.time)), Cell::textOf(reading.port),
            Cell::number(reading.station)};
    for (const module::Quantity q : module::kQuantities) {
        row << (reading.error ? Cell{} : Cell::numberOrEmpty(reading.measurement.textOf(q)));
    }
    row << (reading.error ? Cell::textOf(reading.error->text()) : Cell{});
    return row;
}

} // namespace record
