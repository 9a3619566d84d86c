#pragma once

// The three calibration parameters of the module: the requests that read and write them.
//
// Parameter i (0 range scaling coefficient, 1 offset, 2 alarm value) is read from register
// 0x0004 + i and written to register 0x0A04 + i, one 16-bit register each.

#include "modbus/frame.h"

#include <QString>

#include <optional>
#include <variant>

// The fields a parameter read takes its station and function code from.
struct ParameterReadTexts
{
    QString station;  // txtStationID
    QString function; // txtFunID, shared with the measurement query
};

// A one-register read of parameter index (0-2). The station is rounded down, the function
// rounded halves to even; a field that gives no byte leaves it 0 and the request still goes.
modbus::Frame buildParameterReadFrame(int index, const ParameterReadTexts &texts);

// Either the write request or the message that refuses it.
using ParameterWrite = std::variant<modbus::Frame, QString>;

// The write of the text valueText to parameter index (0-2) at the station stationText.
//
// The value is worked in single precision, each step rounded to float: -65535..65535 is
// accepted; parameter 0 must not exceed 5 and is scaled by 10000; a negative value takes
// its 16-bit two's-complement form (+ 65536); the result is rounded halves to even.
// Refused, with nothing to send: a value text that is not a number or fails those bounds,
// a register value that rounds outside 0-65535 ("你输入的值有误!"), and a station whose
// integer part is not 1-255 ("你输入的设备地址格式有误!"). Station 0 is refused because it is
// the broadcast address: every module on the bus would take the new calibration.
ParameterWrite buildParameterWrite(int index, const QString &valueText, const QString &stationText);

// The register value a write of valueText to parameter index sends, or nothing when refused.
std::optional<quint16> parameterRegisterValue(int index, const QString &valueText);

// A write arms its receive event at 6 bytes, though the module echoes all 8 of the request.
inline constexpr qint16 kParameterWriteReplyLen = 6;
