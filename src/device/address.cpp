#include "address.h"

#include "module/registers.h"

modbus::Frame addressRequestFrame()
{
    return module::kAddressRequest;
}

std::optional<QString> DecodeAddress(const QByteArray &answer)
{
    if (answer.size() <= module::kAddressAnswerStationIndex)
        return std::nullopt;
    return QString::number(static_cast<quint8>(answer[module::kAddressAnswerStationIndex]));
}
