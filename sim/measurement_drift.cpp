#include "measurement_drift.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sim {

namespace {

// Ten minutes for a full swing of temperature and humidity.
constexpr double kSwingTicks = 600;

} // namespace

MeasurementDrift::MeasurementDrift(quint32 seed)
    : m_random(seed)
{}

double MeasurementDrift::walk(double value, double stepSize, double low, double high)
{
    const double next = value + (m_random.generateDouble() * 2 - 1) * stepSize;
    // Reflect at the bounds rather than clamp, so the value does not stick to a bound.
    if (next < low)
        return 2 * low - next;
    if (next > high)
        return 2 * high - next;
    return next;
}

void MeasurementDrift::step(RegisterMap &registers)
{
    ++m_tick;
    const double phase = 2 * std::numbers::pi * m_tick / kSwingTicks;
    const double noise = m_random.generateDouble() - 0.5;

    m_co2 = walk(m_co2, 8, 400, 1500);
    m_illuminance = walk(m_illuminance, 15, 20, 900);
    // Warmer air holds the same water as a lower relative humidity: they swing in opposition.
    const double temperature = 23.5 + 1.5 * std::sin(phase) + 0.05 * noise;
    const double humidity = 45.0 - 6.0 * std::sin(phase) + 0.2 * noise;

    using module::Quantity;
    const auto raw = [](Quantity q, double value) {
        return quint16(std::lround(value * module::scaleOf(module::registerOf(q))));
    };
    registers.setMeasurements({raw(Quantity::Co2, m_co2), raw(Quantity::Temperature, temperature),
                               raw(Quantity::Humidity, humidity),
                               raw(Quantity::Illuminance, m_illuminance)});
}

} // namespace sim
