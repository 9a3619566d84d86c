#include "register_map.h"

namespace sim {

void RegisterMap::setMeasurements(const std::array<quint16, module::kQuantityCount> &values)
{
    for (const module::Quantity q : module::kQuantities)
        m_values[module::registerOf(q).address] = values[std::size_t(q)];
}

} // namespace sim
