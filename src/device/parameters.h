#pragma once

// The three calibration parameters of the module: the requests that read and write them.
//
// Parameter i (0 range scaling coefficient, 1 offset, 2 alarm value) is one 16-bit register,
// read and written where module/registers.h says.

#include "modbus/frame.h"

#include <QString>

#include <optional>
#include <variant>

namespace device {

// The fields a parameter read takes its station and function code from.
struct ParameterReadTexts
{
    QString station;  // txtStationID
    QString function; // txtFunID, shared with the measurement query
};

// A one-register read of parameter index (0-2). The station is rounded down, the function
// rounded halves to even; a field that gives no byte leaves it 0 and the request still goes.
modbus::Frame buildParameterReadFrame(int index, const ParameterReadTexts &texts);

// Why a parameter write was refused; the front ends say it in their own words.
enum class ParameterRefusal {
    NotANumber,          // the value text is no number (or too large for single precision)
    OutOfRange,          // the value lies outside -65535..65535
    AboveCoefficientMax, // a coefficient above 5
    RegisterOutOfRange,  // the register value rounds outside 0..65535
    Station,             // the station's integer part is not 1-255
};

// The register value a write of valueText to parameter index sends, or why it is refused.
//
// The value is worked in single precision, each step rounded to float: -65535..65535 is
// accepted; parameter 0 must not exceed 5 and is scaled by 10000; a negative value takes
// its 16-bit two's-complement form (+ 65536); the result is rounded halves to even.
using RegisterValue = std::variant<quint16, ParameterRefusal>;
RegisterValue parameterRegisterValue(int index, const QString &valueText);

// Either the write request or why it is refused.
using ParameterWrite = std::variant<modbus::Frame, ParameterRefusal>;

// The write of the text valueText to parameter index (0-2) at the station stationText. The
// value is checked first (parameterRegisterValue), then the station: its integer part must
// be 1-255. Station 0 is refused because it is the broadcast address: every module on the
// bus would take the new calibration.
ParameterWrite buildParameterWrite(int index, const QString &valueText, const QString &stationText);

// The write request of a register value already checked, to a station already checked.
modbus::Frame parameterWriteFrame(int index, quint8 station, quint16 value);

// A write arms its receive event at 6 bytes, though the module echoes all 8 of the request.
inline constexpr qint16 kParameterWriteReplyLen = 6;

} // namespace device
