#pragma once

// Where co2sim listens on the network, and in which of the three forms a serial server or
// gateway offers a bus:
//
//   rtu+tcp://HOST:PORT   a transparent serial server: RTU frames, CRC and all, in a TCP stream
//   tcp://HOST[:PORT]     a Modbus TCP gateway: MBAP requests, the unit id is the station (502)
//   rfc2217://HOST:PORT   a serial server with Telnet COM-port control: the client sets the rate
//
// HOST is an IP address (IPv6 in brackets); no name is looked up. Port 0 picks a free port.

#include <QHostAddress>
#include <QString>

#include <optional>

namespace sim {

struct ListenAddress
{
    enum class Form { RtuOverTcp, ModbusTcp, Rfc2217 };

    Form form = Form::RtuOverTcp;
    QHostAddress host;
    quint16 port = 0;

    // "rtu+tcp://127.0.0.1:5020", "tcp://[::1]:502": as parsed, or with the port in use.
    QString text() const { return textWithPort(port); }
    QString textWithPort(quint16 actualPort) const;
};

std::optional<ListenAddress> parseListenAddress(const QString &text, QString *error);

} // namespace sim
