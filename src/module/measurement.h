#pragma once

// One measurement of the module: the four quantities, each present only when the reply that
// brought it carried its register.

#include "registers.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace module {

// A register's content as a number in its unit: 2350 in register 1 is 23.5.
double scaledValue(const RegisterInfo &r, quint16 raw);

// The same as text, exact in integers with the register's decimals: "23.50", "1.0000", "450".
QString scaledText(const RegisterInfo &r, quint16 raw);

// A register value with a fixed number of decimals: fixedPointText(5, 2) is "0.05".
QString fixedPointText(quint16 raw, int decimals);

struct Measurement
{
    std::array<std::optional<quint16>, kQuantityCount> raw; // register contents, by Quantity

    std::optional<quint16> rawOf(Quantity q) const { return raw[std::size_t(q)]; }
    std::optional<double> valueOf(Quantity q) const;
    // The value as text, or an empty text when the quantity is absent.
    QString textOf(Quantity q) const;
    bool isEmpty() const;

    friend bool operator==(const Measurement &, const Measurement &) = default;
};

// The quantities among consecutive register values read from start on: values[k] is the
// register at start + k. Registers outside 0-3 add nothing.
Measurement measurementFrom(quint32 start, const QList<quint16> &values);

} // namespace module
