#pragma once

// A one-client box must notice a client whose host went away without a word (a cable pulled,
// a laptop closed): keep-alive probes after 10 s of quiet, 5 s apart, and a few unanswered end
// the connection, instead of the system's two hours. The socket options are the system's:
// keep_alive_posix.cpp, keep_alive_win.cpp.

class QTcpSocket;

namespace sim {

void keepAlive(QTcpSocket &socket);

} // namespace sim
