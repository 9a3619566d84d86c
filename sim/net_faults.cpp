#include "net_faults.h"

namespace {

bool hits(int every, int replyNumber)
{
    return every > 0 && replyNumber > 0 && replyNumber % every == 0;
}

} // namespace

ReplyFate replyFate(int replyNumber, const NetFaults &faults)
{
    if (hits(faults.dropEvery, replyNumber))
        return {true, 0};
    return {false, hits(faults.lateEvery, replyNumber) ? faults.lateMs : 0};
}
