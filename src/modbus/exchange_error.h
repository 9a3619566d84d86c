#pragma once

// What kept an exchange with a module from giving its answer. The exchange layer's outcomes,
// co2ctl's messages and the error column of the readings' rows share these kinds.

#include <QString>

namespace modbus {

struct ExchangeError
{
    enum class Kind {
        Timeout,      // no reply in time
        Crc,          // a reply whose CRC is wrong
        Exception,    // the module answered with a Modbus exception
        Malformed,    // a reply of the wrong station, function or length
        Disconnected, // the port went away; the reading was missed
    };
    Kind kind = Kind::Timeout;
    int exceptionCode = 0; // for Exception

    // "timeout", "crc", "exception 2", "malformed", "disconnected"
    QString text() const;

    friend bool operator==(const ExchangeError &, const ExchangeError &) = default;
};

} // namespace modbus
