#pragma once

// The measurement query: which of the four Modbus fields is refused first, and the
// request frame the fields give.

#include "modbus/frame.h"

#include <QString>

#include <optional>

namespace measure {

struct QueryTexts
{
    QString station;  // txtStationID
    QString function; // txtFunID
    QString start;    // txtStartID
    QString count;    // txtDataLength
};

// The field refused, in the order the fields are checked; the window says each in its words.
enum class QueryRefusal {
    Station,    // not a number
    Function,   // not a number
    Count,      // not a number
    Start,      // not a number
    CountRange, // the count, rounded down, is not 1-7
};

// The first refused field, or nothing when all four pass.
std::optional<QueryRefusal> checkQueryFields(const QueryTexts &texts);

// Station, start and count rounded down, function rounded halves to even; a value outside
// 0-255 leaves its byte 0. Start and count always go out with a high byte of 0.
modbus::Frame buildQueryFrame(const QueryTexts &texts);

// The start register the text of the start field stands for: its value rounded down, or 0
// when it is no number.
double startRegister(const QString &startText);

} // namespace measure
