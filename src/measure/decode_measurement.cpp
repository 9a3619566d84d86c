#include "decode_measurement.h"

#include "modbus/typed_number.h"

QString slotText(int slot, quint16 value)
{
    switch (slot) {
    case 1:
    case 2:
    case 4:
    case 5:
        // Exact in integers: value/100 with two decimals, no float rounding involved.
        return QStringLiteral("%1.%2").arg(value / 100).arg(value % 100, 2, 10, QLatin1Char('0'));
    default:
        return QString::number(value);
    }
}

MeasurementDisplay DecodeMeasurement(const QByteArray &reply, const QString &startText)
{
    MeasurementDisplay display;
    if (reply.size() < 3)
        return display;

    double start = 0;
    if (const auto v = modbus::numericValue(startText))
        start = modbus::roundDown(*v);
    const double offset = start == 0 ? 0 : 2 * (start - 1);

    const auto byte = [&](qsizetype i) { return static_cast<quint8>(reply[i]); };
    const int lastIndex = byte(2) + 1;
    int k = 0;
    for (qsizetype i = 3; i <= lastIndex && i + 1 < reply.size(); i += 2, ++k) {
        const quint16 value = static_cast<quint16>(byte(i) * 256 + byte(i + 1));
        const double slot = offset + k;
        if (slot >= 0 && slot < int(display.texts.size()))
            display.texts[int(slot)] = slotText(int(slot), value);
        if (k < int(display.texts.size()))
            display.blackBoxes = k + 1;
    }
    return display;
}
