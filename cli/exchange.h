#pragma once

// One exchange with the module, as co2ctl's commands see it: what to ask, and what came of
// it. Which outcome a reply gives is decided here, in pure functions over what the Modbus
// client reports, so that every case can be checked in a table without a port.

#include "record/reading.h"

#include <QByteArray>
#include <QList>
#include <QModbusDevice>
#include <QString>

#include <optional>

struct Request
{
    enum class Kind { ReadRegisters, WriteRegister, Address };
    Kind kind = Kind::ReadRegisters;
    int station = 0;             // none for Address: it goes to the vendor's address station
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

struct Outcome
{
    // Nothing when the module answered as asked; otherwise why not. Disconnected: the port
    // failed or was closed, and nothing more can go over it.
    std::optional<record::ReadError> error;
    QList<quint16> values; // read: the registers; address: the station that answered
    QString detail;        // for people: the port's reason, what an echo held instead
    double elapsedMs = 0;  // from the request handed to the client to its outcome

    bool ok() const { return !error; }
    bool portFailed() const
    {
        return error && error->kind == record::ReadError::Kind::Disconnected;
    }
};

// What the client reports of a finished exchange.
struct ReplyFacts
{
    QModbusDevice::Error error = QModbusDevice::NoError;
    // The errors seen on the way in the order they came: replies with a bad CRC, replies
    // that did not match the request (another station or function).
    QList<QModbusDevice::IntermediateError> intermediate;
    bool exception = false;
    int exceptionCode = 0;
    QByteArray pduData; // the reply's data after its function code
    QString errorText;  // the client's words for error
};

// The outcome of request from what the client reported. A read must bring back as many
// registers as it asked for, a write must echo the register and value it sent; a request
// that ran out of time after a bad reply failed for that reason rather than for silence.
Outcome outcomeOf(const Request &request, const ReplyFacts &facts);
