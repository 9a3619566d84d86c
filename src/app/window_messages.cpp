#include "window_messages.h"

namespace app {

QString windowMessage(measure::QueryRefusal refusal)
{
    switch (refusal) {
    case measure::QueryRefusal::Station:
        return QStringLiteral("你输入的设备地址格式有误!");
    case measure::QueryRefusal::Function:
        return QStringLiteral("你输入的功能码格式有误!");
    case measure::QueryRefusal::Count:
        return QStringLiteral("你输入的数据长度格式有误!");
    case measure::QueryRefusal::Start:
        return QStringLiteral("你输入的起始地址格式有误!");
    case measure::QueryRefusal::CountRange:
        break;
    }
    return QStringLiteral("你输入的数据长度格式有误,正确的值应该为1-7!");
}

// A text that is no number is told the range 100-60000, though 50 is accepted: the window has
// always said so, and the range check names 50.
QString windowMessage(measure::PeriodRefusal refusal)
{
    switch (refusal) {
    case measure::PeriodRefusal::NotANumber:
        return QStringLiteral("你输入的定时时长格式有误，应该为数字，值范围为100-60000!");
    case measure::PeriodRefusal::OutOfRange:
        break;
    }
    return QStringLiteral("你输入的定时时长格式有误，应该为数字，值范围为50-60000!");
}

// Every way a value can be refused is one message to the operator: the value is wrong.
QString windowMessage(device::ParameterRefusal refusal)
{
    switch (refusal) {
    case device::ParameterRefusal::NotANumber:
    case device::ParameterRefusal::OutOfRange:
    case device::ParameterRefusal::AboveCoefficientMax:
    case device::ParameterRefusal::RegisterOutOfRange:
        break;
    case device::ParameterRefusal::Station:
        return QStringLiteral("你输入的设备地址格式有误!");
    }
    return QStringLiteral("你输入的值有误!");
}

} // namespace app
