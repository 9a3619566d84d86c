#include "query.h"

#include "modbus/typed_number.h"

using modbus::isNumeric;

std::optional<QString> checkQueryFields(const QueryTexts &texts)
{
    if (!isNumeric(texts.station))
        return QStringLiteral("你输入的设备地址格式有误!");
    if (!isNumeric(texts.function))
        return QStringLiteral("你输入的功能码格式有误!");
    if (!isNumeric(texts.count))
        return QStringLiteral("你输入的数据长度格式有误!");
    if (!isNumeric(texts.start))
        return QStringLiteral("你输入的起始地址格式有误!");
    const double count = modbus::roundDown(*modbus::numericValue(texts.count));
    if (count < 1 || count > 7)
        return QStringLiteral("你输入的数据长度格式有误,正确的值应该为1-7!");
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
