#pragma once

// A pause of a millisecond or two, to the microsecond: the rest of the 3.5 characters of
// silence before a request (1.82 ms at 19200 baud), too short for a timer. Linux sleeps it
// (short_pause_posix.cpp); Windows' sleep is good to its timer's tick only, 15.6 ms unless a
// program has asked for more, so there the pause is waited out (short_pause_win.cpp).

#include <QtGlobal>

namespace line {

void pauseShortly(qint64 ns);

} // namespace line
