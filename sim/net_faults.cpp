/*
 * Decides from a reply's number and the settings alone, keeping no count.
 */
#include "net_faults.h"

namespace sim {

namespace {

bool hits(int every, int replyNumber)
{
    // With every at 3, replies 3 and 6 are hit; testing every first avoids dividing by 0.
    return every > 0 && replyNumber > 0 && replyNumber % every == 0;
}

} // namespace

ReplyFate replyFate(int replyNumber, const NetFaults &faults)
{
    // A reply due for both faults is dropped.
    if (hits(faults.dropEvery, replyNumber))
        return {true, 0};
    return {false, hits(faults.lateEvery, replyNumber) ? faults.lateMs : 0};
}

int idleLimitMs(const NetFaults &faults)
{
    if (faults.idleMs >= 0)
        return faults.idleMs;
    return faults.oneClient ? kOneClientIdleMs : 0;
}

} // namespace sim
