#include "keep_alive.h"

#include <QTcpSocket>

#include <winsock2.h>
#include <mstcpip.h>

namespace sim {

// Windows takes the time and the interval; the number of probes is its own (ten).
void keepAlive(QTcpSocket &socket)
{
    socket.setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    tcp_keepalive values{};
    values.onoff = 1;
    values.keepalivetime = 10'000;
    values.keepaliveinterval = 5'000;
    DWORD returned = 0;
    ::WSAIoctl(SOCKET(socket.socketDescriptor()), SIO_KEEPALIVE_VALS, &values, sizeof values,
               nullptr, 0, &returned, nullptr, nullptr);
}

} // namespace sim
