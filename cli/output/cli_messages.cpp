/*
 * Puts refusals, Modbus exception codes and failed exchanges into one-line English texts, holding
 * no state. In the switches over refusals and error kinds one case breaks out to the return below
 * the switch, so each call ends in a text whatever value comes in. failureText leans on
 * exceptionName for the name of an exception and copes with codes that have none.
 */
#include "cli_messages.h"

#include "module/registers.h"

using namespace exchange;

namespace output {

QString refusalText(device::ParameterRefusal refusal, const QString &parameter,
                    const QString &value)
{
    switch (refusal) {
    case device::ParameterRefusal::NotANumber:
        // The form of arg with two texts fills both places in one pass, so a percent sign in what
        // was typed, as in "5%2", stays as it is.
        return QStringLiteral("%1: \"%2\" is not a number").arg(parameter, value);
    case device::ParameterRefusal::OutOfRange:
        return QStringLiteral("%1: %2 lies outside -65535..65535").arg(parameter, value);
    case device::ParameterRefusal::AboveCoefficientMax:
        // Four fixed decimals, so that a limit of 2 would read 2.0000, in the form coefficients
        // are given in.
        return QStringLiteral("%1: %2 is above %3")
            .arg(parameter, value)
            .arg(double(module::kCoefficientMax), 0, 'f', 4);
    case device::ParameterRefusal::RegisterOutOfRange:
        return QStringLiteral("%1: %2 gives a register value outside 0..65535")
            .arg(parameter, value);
    case device::ParameterRefusal::Station:
        break;
    }
    // Reached by the Station refusal; the value typed is not repeated here, only the allowed
    // range.
    return QStringLiteral("%1: the station must be 1-%2").arg(parameter).arg(module::kLastStation);
}

// These limits are what the module is made for, not what a register can hold, and the wording says
// so.
QString refusalText(CtlRefusal refusal, const QString &parameter, const QString &value)
{
    switch (refusal) {
    case CtlRefusal::CoefficientBelowHint:
        break;
    case CtlRefusal::AlarmOutsideHint:
        return QStringLiteral("%1: %2 lies outside 0..%3 ppm, the range the module is made for")
            .arg(parameter, value)
            .arg(module::kAlarmHintMax);
    }
    return QStringLiteral("%1: %2 is below %3, the lowest the module is made for")
        .arg(parameter, value)
        .arg(module::kCoefficientHintMin, 0, 'f', 4);
}

// Codes without a name here, such as 7 and 9, give an empty text, which callers have to allow for.
QString exceptionName(int code)
{
    switch (code) {
    case 1:
        return QStringLiteral("illegal function");
    case 2:
        return QStringLiteral("illegal data address");
    case 3:
        return QStringLiteral("illegal data value");
    case 4:
        return QStringLiteral("server device failure");
    case 5:
        return QStringLiteral("acknowledge");
    case 6:
        return QStringLiteral("server device busy");
    case 8:
        return QStringLiteral("memory parity error");
    case 10:
        return QStringLiteral("gateway path unavailable");
    case 11:
        return QStringLiteral("gateway target device failed to respond");
    default:
        return {};
    }
}

// Empty when the outcome has no error. timeoutMs appears only in the timeout text and has to be
// the limit the exchange really ran with, or the message names a wrong wait.
QString failureText(const Outcome &outcome, int timeoutMs)
{
    if (!outcome.error)
        return {};
    using Kind = modbus::ExchangeError::Kind;
    switch (outcome.error->kind) {
    case Kind::Timeout:
        return QStringLiteral("no reply within %1 ms").arg(timeoutMs);
    case Kind::Crc:
        return QStringLiteral("a reply with a wrong CRC");
    case Kind::Exception: {
        const int code = outcome.error->exceptionCode;
        const QString name = exceptionName(code);
        // A gateway's own exceptions: the module was never heard, which is not what its
        // name suggests to someone who has never met one.
        if (code == 10)
            return QStringLiteral("the gateway got no answer from the station: it has no path "
                                  "to it (exception 10, %1)")
                .arg(name);
        if (code == 11)
            return QStringLiteral("the gateway got no answer from the station (exception 11, %1)")
                .arg(name);
        // Code 2 gives "the module answered exception 2 (illegal data address)"; code 7, which has
        // no name here, gives the number alone, without empty brackets.
        return name.isEmpty()
                   ? QStringLiteral("the module answered exception %1").arg(code)
                   : QStringLiteral("the module answered exception %1 (%2)").arg(code).arg(name);
    }
    // The detail says more exactly what was wrong with the reply, so it takes the place of the
    // general text.
    case Kind::Malformed:
        return outcome.detail.isEmpty()
                   ? QStringLiteral("a reply of the wrong station, function or length")
                   : outcome.detail;
    case Kind::Disconnected:
        break;
    }
    // A lost port ends here, with the detail added when there is one.
    return outcome.detail.isEmpty() ? QStringLiteral("the port failed")
                                    : QStringLiteral("the port failed: %1").arg(outcome.detail);
}

} // namespace output
