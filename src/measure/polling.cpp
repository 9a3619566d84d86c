#include "polling.h"

#include "modbus/typed_number.h"

#include <cmath>

namespace measure {

namespace {

constexpr double kLowestPeriod = 50;
constexpr double kHighestPeriod = 60000;
constexpr double kHighestCount = 65535;

// The caption is only ever written by the program, as decimal digits; anything else counts
// as 0 rather than stopping the tick.
double counterValue(const QString &caption)
{
    return modbus::numericValue(caption).value_or(0);
}

} // namespace

PollingPeriod checkPollingPeriod(const QString &text)
{
    const auto value = modbus::numericValue(text);
    if (!value)
        return {0, PeriodRefusal::NotANumber};
    const double integerPart = std::trunc(*value);
    if (integerPart < kLowestPeriod || integerPart > kHighestPeriod)
        return {0, PeriodRefusal::OutOfRange};
    return {static_cast<int>(modbus::roundHalfEven(*value)), std::nullopt};
}

QString sendCounterRolledOver(const QString &caption)
{
    return counterValue(caption) > kHighestCount ? QStringLiteral("0") : caption;
}

QString sendCounterIncremented(const QString &caption)
{
    return QString::number(std::floor(counterValue(caption)) + 1, 'f', 0);
}

} // namespace measure
