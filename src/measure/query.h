#pragma once

// The measurement query: which of the four Modbus fields is refused first, and the
// request frame the fields give.

#include "modbus/frame.h"

#include <QString>

#include <optional>

struct QueryTexts
{
    QString station;  // txtStationID
    QString function; // txtFunID
    QString start;    // txtStartID
    QString count;    // txtDataLength
};

// The message of the first refused field, or nothing when all four pass.
std::optional<QString> checkQueryFields(const QueryTexts &texts);

// Station, start and count rounded down, function rounded halves to even; a value outside
// 0-255 leaves its byte 0. Start and count always go out with a high byte of 0.
modbus::Frame buildQueryFrame(const QueryTexts &texts);
