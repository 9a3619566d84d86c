#pragma once

// What a number typed into a field means.
//
// A text is numeric when, after surrounding blanks, it is an optional sign, digits with an
// optional decimal point and fraction (at least one digit in all) and an optional exponent.
// The point is always the decimal separator, whatever the desktop's locale. A number too
// large for a double is not taken as a number.

#include <QString>

#include <cstdint>
#include <optional>

namespace modbus {

std::optional<double> numericValue(const QString &text);

// The same text read straight into single precision, for the parameter write.
std::optional<float> singleValue(const QString &text);

inline bool isNumeric(const QString &text)
{
    return numericValue(text).has_value();
}

// "Rounded down": the greatest integer not above v (-0.5 gives -1).
double roundDown(double v);

// "Rounded to the nearest, halves to even": 2.5 gives 2, 3.5 gives 4.
double roundHalfEven(double v);
float roundHalfEven(float v);

// A frame byte: the integral value when it lies in 0-255, nothing otherwise.
std::optional<std::uint8_t> frameByte(double integral);

// Field text to frame byte, the two ways the fields are rounded.
std::optional<std::uint8_t> byteRoundedDown(const QString &text);
std::optional<std::uint8_t> byteRoundedHalfEven(const QString &text);

} // namespace modbus
