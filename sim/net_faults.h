#pragma once

// The faults of the box between the network and the bus (a serial server or a gateway),
// apart from those of the modules behind it. Pure: which reply is hit is decided here, the
// listener carries it out.

// Every n-th reply the box sends (counted from 1 over all its clients) is hit; 0 hits none.
struct NetFaults
{
    int dropEvery = 0; // lost between the box and the client
    int lateEvery = 0; // reaches the client lateMs late (after the master has given up)
    int lateMs = 0;
    int closeAfter = 0;     // a connection is closed once its N-th request is done; 0: never
    bool oneClient = false; // a second connection is closed at once while one is open
};

struct ReplyFate
{
    bool dropped = false;
    int lateMs = 0;

    bool operator==(const ReplyFate &) const = default;
};

ReplyFate replyFate(int replyNumber, const NetFaults &faults);
