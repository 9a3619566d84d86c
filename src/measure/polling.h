#pragma once

// Cyclic polling: which period texts the timer accepts, and how the send counter in the
// caption of lblCounter steps from tick to tick.

#include <QString>

#include <optional>

struct PollingPeriod
{
    int interval = 0;               // milliseconds, when the text is accepted
    std::optional<QString> message; // the message to show when it is refused
};

// A number whose integer part lies in 50-60000 is accepted; the interval is the number
// rounded halves to even, so 60000.7 passes and gives 60001. A text that is no number gets
// the message naming 100-60000, a number out of range the one naming 50-60000.
PollingPeriod checkPollingPeriod(const QString &text);

// Start of a tick: a count above 65535 starts again from "0"; any other caption is kept.
QString sendCounterRolledOver(const QString &caption);

// One more query sent: the caption's value plus one. A caption that is no number counts as 0.
QString sendCounterIncremented(const QString &caption);
