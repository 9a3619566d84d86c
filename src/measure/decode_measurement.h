#pragma once

// Decoding a measurement reply into the texts of the four value boxes.
//
// Register k of the reply (two bytes, high first, unsigned) goes to slot offset + k, where
// offset is 0 for start register 0 and 2 x (start - 1) otherwise. Slots 0-3 are the
// carbon dioxide, temperature, humidity and illuminance boxes; other slots have none.

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>

namespace measure {

struct MeasurementDisplay
{
    // New text per box; nothing where the reply did not reach the box's slot.
    std::array<std::optional<QString>, 4> texts;
    // Boxes 0 .. blackBoxes-1 get their text colour set to black: the box numbered by the
    // register's position in the reply, not by its slot.
    int blackBoxes = 0;
};

// start is the start register as the start field gives it when the reply arrives
// (measure/query.h, startRegister). Reads only the bytes given: a register whose two bytes
// did not both arrive is not decoded.
MeasurementDisplay decodeMeasurement(const QByteArray &reply, double start);

// The text form of a register value in its slot: slots 0-3 show the quantity of registers
// 0-3 in its unit (hundredths for temperature and humidity); slots 4 and 5 hundredths and
// slot 6 whole numbers, though no box shows them.
QString slotText(int slot, quint16 value);

} // namespace measure
