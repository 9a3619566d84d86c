#include "query.h"

#include "modbus/typed_number.h"

namespace measure {

using modbus::isNumeric;

namespace {

// The module's measurement registers run from 0 to 6; a count of 7 reads them all.
constexpr double kLowestCount = 1;
constexpr double kHighestCount = 7;

} // namespace

std::optional<QueryRefusal> checkQueryFields(const QueryTexts &texts)
{
    if (!isNumeric(texts.station))
        return QueryRefusal::Station;
    if (!isNumeric(texts.function))
        return QueryRefusal::Function;
    if (!isNumeric(texts.count))
        return QueryRefusal::Count;
    if (!isNumeric(texts.start))
        return QueryRefusal::Start;
    const double count = modbus::roundDown(*modbus::numericValue(texts.count));
    if (count < kLowestCount || count > kHighestCount)
        return QueryRefusal::CountRange;
    return std::nullopt;
}

modbus::Frame buildQueryFrame(const QueryTexts &texts)
{
    modbus::Frame frame{};
    frame[0] = modbus::byteRoundedDown(texts.station).value_or(0);
    frame[1] = modbus::byteRoundedHalfEven(texts.function).value_or(0);
    frame[3] = modbus::byteRoundedDown(texts.start).value_or(0);
    frame[5] = modbus::byteRoundedDown(texts.count).value_or(0);
    modbus::sealFrame(frame);
    return frame;
}

double startRegister(const QString &startText)
{
    const auto v = modbus::numericValue(startText);
    return v ? modbus::roundDown(*v) : 0;
}

} // namespace measure
