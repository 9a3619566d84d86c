#pragma once

// How the measurements of a module in an occupied room move: carbon dioxide wanders with
// people breathing and windows opening, temperature and humidity follow a slow daily-like
// swing, the light level wanders. Slow enough that successive reads look like a real
// sensor, fast enough that a demo shows them change.

#include "register_map.h"

#include <QRandomGenerator>

namespace sim {

class MeasurementDrift
{
public:
    explicit MeasurementDrift(quint32 seed = QRandomGenerator::global()->generate());

    // One sensor update, about a second after the previous one.
    void step(RegisterMap &registers);

private:
    double walk(double value, double stepSize, double low, double high);

    QRandomGenerator m_random;
    double m_co2 = 450;
    double m_illuminance = 300;
    int m_tick = 0;
};

} // namespace sim
