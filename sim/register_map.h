#pragma once

// The module's seven holding registers, as the tool reads and writes them.
//
// 0-3 are measurements (the sensor updates them), 4-6 calibration parameters that a
// master may write. Values are raw 16-bit register contents: temperature and humidity
// are hundredths, the range scaling coefficient ten-thousandths.

#include <QtGlobal>

#include <array>

enum class Register : quint16 {
    Co2Ppm = 0,
    TemperatureX100 = 1,
    HumidityX100 = 2,
    Illuminance = 3,
    RangeScaleX10000 = 4,
    Offset = 5,
    Alarm = 6,
};

class RegisterMap
{
public:
    static constexpr quint16 kCount = 7;

    quint16 value(Register r) const { return m_values[index(r)]; }
    void setValue(Register r, quint16 v) { m_values[index(r)] = v; }

    // Plain addressed access for the request handler; address must be below kCount.
    quint16 at(quint16 address) const { return m_values.at(address); }
    void setAt(quint16 address, quint16 v) { m_values.at(address) = v; }

    // The four measurements at once, in register order.
    void setMeasurements(const std::array<quint16, 4> &values);

private:
    static constexpr std::size_t index(Register r) { return static_cast<std::size_t>(r); }

    // A module fresh from the factory: plausible room air, unit scaling, no offset,
    // alarm at 700 ppm.
    std::array<quint16, kCount> m_values{450, 2350, 4500, 300, 10000, 0, 700};
};
