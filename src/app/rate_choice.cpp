/*
 * Turns the selected list entry, or a text equal to one, into a 16-bit rate.
 */
#include "rate_choice.h"

namespace app {

namespace {

std::optional<qint16> toInt16(const QString &digits)
{
    bool ok = false;
    // toShort() fails above 32767, so "38400" would give no rate.
    const short value = digits.toShort(&ok);
    return ok ? std::optional<qint16>(value) : std::nullopt;
}

} // namespace

std::optional<qint16> chosenRate(const QStringList &entries, int selected, const QString &text)
{
    if (selected >= 0 && selected < entries.size())
        return toInt16(entries[selected]);
    if (entries.contains(text.trimmed()))
        return toInt16(text.trimmed());
    return std::nullopt;
}

} // namespace app
