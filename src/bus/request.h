#pragma once

// One exchange with a module, as callers see it: the request, and its outcome.

#include "modbus/exchange_error.h"
#include "module/registers.h"

#include <QList>
#include <QString>

#include <optional>

namespace bus {

struct Request
{
    enum class Kind { ReadRegisters, WriteRegister, Address };
    Kind kind = Kind::ReadRegisters;
    int station = 0;             // unused for Address, which goes to the vendor's address station
    quint16 registerAddress = 0; // the first register read, or the register written
    quint16 count = 1;           // registers read
    quint16 value = 0;           // the value written

    static Request read(int station, quint16 first, quint16 count)
    {
        return {Kind::ReadRegisters, station, first, count, 0};
    }
    static Request write(int station, quint16 address, quint16 value)
    {
        return {Kind::WriteRegister, station, address, 1, value};
    }
    static Request addressRequest() { return {Kind::Address, 0, 0, 0, 0}; }
};

// The module's four quantities (registers 0-3) in one read: the request that co2ctl's read and
// survey, and the monitor, send a module each round.
inline Request measurementRequest(int station)
{
    return Request::read(station, module::registerOf(module::kQuantities.front()).address,
                         quint16(module::kQuantityCount));
}

struct Outcome
{
    // Empty when the module answered as asked; otherwise the reason. Disconnected: the line
    // failed or was closed, and nothing more can be sent over it.
    std::optional<modbus::ExchangeError> error;
    QList<quint16> values;  // read: the registers; address: the station that answered
    QString detail;         // for people: the line's reason, or what an echo held instead
    double elapsedMs = 0;   // from the hand-over of the request to its outcome
    bool broadcast = false; // sent to station 0, which no module answers: not waited for

    bool ok() const { return !error; }
    bool portFailed() const
    {
        return error && error->kind == modbus::ExchangeError::Kind::Disconnected;
    }
};

} // namespace bus
