#include "decode_measurement.h"

#include "modbus/frame.h"
#include "module/measurement.h"

namespace measure {

QString slotText(int slot, quint16 value)
{
    if (slot >= 0 && slot < module::kQuantityCount)
        return module::scaledText(module::kRegisters[std::size_t(slot)], value);
    constexpr int kHundredths = 2;
    return module::fixedPointText(value, slot == 4 || slot == 5 ? kHundredths : 0);
}

MeasurementDisplay decodeMeasurement(const QByteArray &reply, double start)
{
    MeasurementDisplay display;
    const double offset = start == 0 ? 0 : 2 * (start - 1);
    const QList<quint16> registers = modbus::readReplyRegisters(reply);
    for (int k = 0; k < registers.size(); ++k) {
        const double slot = offset + k;
        if (slot >= 0 && slot < int(display.texts.size()))
            display.texts[int(slot)] = slotText(int(slot), registers[k]);
        if (k < int(display.texts.size()))
            display.blackBoxes = k + 1;
    }
    return display;
}

} // namespace measure
