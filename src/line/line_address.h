#pragma once

// Where a line leads, parsed from the text a user gives for a port: a device path, or one of
// the three network forms
//
//   tcp://HOST[:PORT]      a Modbus TCP gateway or device (MBAP); port 502 by default
//   rtu+tcp://HOST:PORT    a serial server in raw mode: RTU frames through a TCP stream
//   rfc2217://HOST:PORT    a serial server with Telnet COM-port control
//
// HOST is a name, an IPv4 address or an IPv6 address in brackets ("[fe80::1]"). A text that
// begins like a scheme ("rtu+tcp//host:4001", "tcp:host", "udp:/host") is a mistyped address:
// it is refused with the list of forms, never taken as a device path that then "does not
// exist". Any other text without "://" is a device path and is taken as it is.

#include <QString>

#include <optional>

namespace line {

struct LineAddress
{
    enum class Kind { Serial, ModbusTcp, RtuOverTcp, Rfc2217 };

    Kind kind = Kind::Serial;
    QString device; // Serial only
    QString host;   // the network kinds: a name or an address, without brackets
    quint16 port = 0;

    // The address as the user would write it, with the port always given
    // ("tcp://192.0.2.7:502", "rfc2217://[::1]:4002"), or the device path.
    QString text() const;
    bool isNetwork() const { return kind != Kind::Serial; }
};

inline constexpr quint16 kModbusTcpPort = 502;

// Whether text is meant as a network address (it has a scheme, or begins like one), valid or
// not.
bool isNetworkAddress(const QString &text);

// The three forms in one line, for messages and help.
QString lineAddressForms();

// Parses text into an address. On failure returns nothing and sets *error (when given) to what
// is wrong, followed by the three forms.
std::optional<LineAddress> parseLineAddress(const QString &text, QString *error = nullptr);

} // namespace line
