#include "address.h"

modbus::Frame addressRequestFrame()
{
    modbus::Frame frame{0xFA, 0x25, 0x02, 0x00, 0x00, 0x01, 0, 0};
    modbus::sealFrame(frame);
    return frame;
}

std::optional<QString> DecodeAddress(const QByteArray &answer)
{
    if (answer.size() < 4)
        return std::nullopt;
    return QString::number(static_cast<quint8>(answer[3]));
}
