#pragma once

// The pause before the next attempt to reach something that went away (the broker, a bus's
// line): 1 s after the first failure, doubling with each failure after it, never more than
// the longest pause given. A bus waits up to a minute, so that an adapter pulled out for a
// week costs an attempt a minute; the broker up to 10 s by default ([mqtt] reconnect_max),
// so that a routine restart of the broker costs seconds.
//
// The broker's pauses are shortened by a random part of up to a quarter (jitter), so that
// the monitors of a site do not all come back to a restarted broker in the same instant.

namespace monitor {

inline constexpr int kFirstPauseMs = 1000;
inline constexpr int kLongestPauseMs = 60000;
inline constexpr int kLongestBrokerPauseMs = 10000;

// The pause after the one given (0: none yet, the first failure).
constexpr int nextPauseMs(int previousMs, int longestMs = kLongestPauseMs)
{
    if (previousMs <= 0)
        return kFirstPauseMs < longestMs ? kFirstPauseMs : longestMs;
    return previousMs >= longestMs / 2 ? longestMs : previousMs * 2;
}

// pauseMs shortened by up to a quarter; random is from 0 (none) to 1 (a quarter).
constexpr int jitteredPauseMs(int pauseMs, double random)
{
    return pauseMs - int(double(pauseMs) * 0.25 * random);
}

} // namespace monitor
