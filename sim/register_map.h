#pragma once

// The module's seven holding registers, as the tool reads and writes them, laid out as the
// module description (module/registers.h) gives them: 0-3 measurements (the sensor updates
// them), 4-6 calibration parameters that a master may write. Values are raw 16-bit register
// contents.

#include "module/registers.h"

#include <array>

namespace sim {

class RegisterMap
{
public:
    static constexpr quint16 kCount = module::kRegisterCount;

    quint16 value(module::Quantity q) const { return m_values[module::registerOf(q).address]; }
    quint16 value(module::Parameter p) const { return m_values[module::registerOf(p).address]; }

    // Plain addressed access for the request handler; address must be below kCount.
    quint16 at(quint16 address) const { return m_values.at(address); }
    void setAt(quint16 address, quint16 v) { m_values.at(address) = v; }

    // The four measurements at once, in register order.
    void setMeasurements(const std::array<quint16, module::kQuantityCount> &values);

private:
    // A module fresh from the factory: plausible room air, unit scaling, no offset, alarm at
    // 700 ppm.
    std::array<quint16, kCount> m_values = factoryValues();

    static constexpr std::array<quint16, kCount> factoryValues()
    {
        std::array<quint16, kCount> values{};
        for (const module::RegisterInfo &r : module::kRegisters)
            values[r.address] = r.factoryValue;
        return values;
    }
};

} // namespace sim
