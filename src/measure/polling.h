#pragma once

// Cyclic polling: which period texts the timer accepts, and how the send counter in the
// caption of lblCounter steps from tick to tick.

#include <QString>

#include <optional>

namespace measure {

// Why a period was refused; the window says each in its words.
enum class PeriodRefusal {
    NotANumber,
    OutOfRange, // the integer part is not 50-60000
};

struct PollingPeriod
{
    int interval = 0;                     // milliseconds, when the text is accepted
    std::optional<PeriodRefusal> refusal; // why it is refused
};

// A number whose integer part lies in 50-60000 is accepted; the interval is the number
// rounded halves to even, so 60000.7 passes and gives 60001.
PollingPeriod checkPollingPeriod(const QString &text);

// Start of a tick: a count above 65535 starts again from "0"; any other caption is kept.
QString sendCounterRolledOver(const QString &caption);

// One more query sent: the caption's value plus one. A caption that is no number counts as 0.
QString sendCounterIncremented(const QString &caption);

} // namespace measure
