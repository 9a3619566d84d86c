#pragma once

// Several modules on one line, as on an RS-485 bus: each has its own station (set with its
// switches) and its own registers, and hears every request. A request for one station is
// answered by that module alone; the address request, which names no station, is answered
// by all of them at once, and their answers collide on the line.

#include "register_map.h"

#include <QByteArray>
#include <QList>

#include <map>
#include <optional>

namespace sim {

class ModuleBus
{
public:
    explicit ModuleBus(const QList<quint8> &stations);

    QList<quint8> stations() const;
    RegisterMap &registers(quint8 station) { return m_modules.at(station); }

    // What the line carries back after request: one module's reply, the collision of
    // several, or nothing.
    std::optional<QByteArray> answer(QByteArrayView request);

private:
    std::map<quint8, RegisterMap> m_modules;
};

// What a master reads when several modules answer at the same time. Each bit on the line is
// 0 where any module drives a 0 (an idle line reads 1), so the bytes are ANDed; a longer
// answer goes on after the shorter ones end. The CRC of the result is almost never right.
QByteArray collide(const QList<QByteArray> &answers);

} // namespace sim
