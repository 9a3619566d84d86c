#include "address.h"

#include "module/registers.h"

namespace device {

modbus::Frame addressRequestFrame()
{
    return module::kAddressRequest;
}

std::optional<QString> decodeAddress(const QByteArray &answer)
{
    // The answer's own six bytes: what follows them (an echo's rest, noise) is not looked at,
    // and an echo of the request, whose first six bytes end in no CRC, is no answer.
    const QByteArray own
        = answer.first(qMin(answer.size(), qsizetype(module::kAddressAnswerLength)));
    if (!modbus::hasValidCrc(own, module::kAddressAnswerLength))
        return std::nullopt;
    return QString::number(static_cast<quint8>(answer[module::kAddressAnswerStationIndex]));
}

} // namespace device
