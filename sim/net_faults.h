#pragma once

// The faults of the box between the network and the bus (a serial server or a gateway),
// apart from those of the modules behind it. Pure: which reply is hit is decided here, the
// listener carries it out.

namespace sim {

// Every n-th reply the box sends (counted from 1 over all its clients) is hit; 0 hits none.
struct NetFaults
{
    int dropEvery = 0; // lost between the box and the client
    int lateEvery = 0; // reaches the client lateMs late (after the master has given up)
    int lateMs = 0;
    int closeAfter = 0;     // a connection is closed once its N-th request is done; 0: never
    bool oneClient = false; // a second connection is closed at once while one is open
    // A connection that sends nothing for this long is closed, as a serial server's
    // inactivity time-out frees its port for the next client; 0: never. With oneClient,
    // kOneClientIdleMs unless given.
    int idleMs = -1;
};

// How long a one-client box waits for a silent client before it frees its slot: a minute,
// as serial servers' inactivity time-outs are commonly set.
inline constexpr int kOneClientIdleMs = 60000;

// The idle limit that holds for faults: idleMs as given, else kOneClientIdleMs for a
// one-client box and none for others.
int idleLimitMs(const NetFaults &faults);

struct ReplyFate
{
    bool dropped = false;
    int lateMs = 0;

    bool operator==(const ReplyFate &) const = default;
};

ReplyFate replyFate(int replyNumber, const NetFaults &faults);

} // namespace sim
