#include "register_map.h"

void RegisterMap::setMeasurements(const std::array<quint16, 4> &values)
{
    for (quint16 address = 0; address < values.size(); ++address)
        m_values[address] = values[address];
}
