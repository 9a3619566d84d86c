#pragma once

// The pause before the next attempt to reach something that went away (the broker, a bus's
// line): 1 s after the first failure, doubling with each failure after it, never more than a
// minute, so that a broker down for a week costs a connection attempt a minute.

namespace monitor {

inline constexpr int kFirstPauseMs = 1000;
inline constexpr int kLongestPauseMs = 60000;

// The pause after the one given (0: none yet, the first failure).
constexpr int nextPauseMs(int previousMs)
{
    if (previousMs <= 0)
        return kFirstPauseMs;
    return previousMs >= kLongestPauseMs / 2 ? kLongestPauseMs : previousMs * 2;
}

} // namespace monitor
