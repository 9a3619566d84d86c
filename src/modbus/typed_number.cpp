#include "typed_number.h"

#include <QRegularExpression>

#include <charconv>
#include <cmath>

namespace modbus {

namespace {

// Returns the text to hand to from_chars (no blanks, no leading '+'), or an empty
// string when the text does not have the shape of a number.
std::string numberShape(const QString &text)
{
    static const QRegularExpression shape(
        QStringLiteral("^[+-]?(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?$"));
    const QString t = text.trimmed();
    if (!shape.match(t).hasMatch())
        return {};
    std::string s = t.toStdString();
    if (s.front() == '+')
        s.erase(0, 1);
    return s;
}

template<typename T> std::optional<T> parse(const QString &text)
{
    const std::string s = numberShape(text);
    if (s.empty())
        return std::nullopt;
    T value{};
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

std::optional<double> numericValue(const QString &text)
{
    return parse<double>(text);
}

std::optional<float> singleValue(const QString &text)
{
    return parse<float>(text);
}

double roundDown(double v)
{
    return std::floor(v);
}

// nearbyint rounds in the current rounding mode, which is round-to-nearest-even unless
// someone changed it; the tool never does.
double roundHalfEven(double v)
{
    return std::nearbyint(v);
}

float roundHalfEven(float v)
{
    return std::nearbyintf(v);
}

std::optional<std::uint8_t> frameByte(double integral)
{
    if (integral < 0 || integral > 255)
        return std::nullopt;
    return static_cast<std::uint8_t>(integral);
}

std::optional<std::uint8_t> byteRoundedDown(const QString &text)
{
    const auto v = numericValue(text);
    return v ? frameByte(roundDown(*v)) : std::nullopt;
}

std::optional<std::uint8_t> byteRoundedHalfEven(const QString &text)
{
    const auto v = numericValue(text);
    return v ? frameByte(roundHalfEven(*v)) : std::nullopt;
}

} // namespace modbus
