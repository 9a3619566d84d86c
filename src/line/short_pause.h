#pragma once

// A pause of a millisecond or two, precise to the microsecond: what remains of the 3.5
// characters of silence before a request (1.82 ms at 19200 baud), too short for a timer. Linux
// sleeps (short_pause_posix.cpp); Windows' sleep is only as precise as its timer tick, 15.6 ms
// unless a program has asked for finer, so there the pause busy-waits (short_pause_win.cpp).

#include <QtGlobal>

namespace line {

void pauseShortly(qint64 ns);

} // namespace line
