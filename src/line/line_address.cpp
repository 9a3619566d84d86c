#include "line_address.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace line {

namespace {

struct Scheme
{
    const char *name;
    LineAddress::Kind kind;
    bool portRequired;
};

// A gateway has a standard port (502); a serial server's port is whatever it was configured to.
constexpr Scheme kSchemes[] = {
    {"tcp", LineAddress::Kind::ModbusTcp, false},
    {"rtu+tcp", LineAddress::Kind::RtuOverTcp, true},
    {"rfc2217", LineAddress::Kind::Rfc2217, true},
};

// Labels of letters, digits and hyphens, dot-separated (RFC 1123), up to 253 characters.
bool isHostName(const QString &host)
{
    static const QRegularExpression name(
        QStringLiteral("^(?=.{1,253}$)[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?"
                       "(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*\\.?$"));
    return name.match(host).hasMatch();
}

bool looksLikeIpv4(const QString &host)
{
    static const QRegularExpression digitsAndDots(QStringLiteral("^[0-9.]+$"));
    return digitsAndDots.match(host).hasMatch();
}

// Returns the scheme that a text without "://" begins with, if it begins like an address: one
// of ours followed by ':' or '/' ("rtu+tcp//host:4001", "tcp:host"), or any name of two letters
// or more followed by ":/" ("udp:/host"; a single letter is a Windows drive, "C:/"). A device
// path does not begin like this: "/dev/...", "COM5", "build/COM4".
QString mistypedScheme(const QString &text)
{
    if (text.contains(QLatin1String("://")))
        return {};
    for (const Scheme &s : kSchemes) {
        const QLatin1String name(s.name);
        if (text.size() > name.size() && text.startsWith(name, Qt::CaseInsensitive)
            && (text[name.size()] == u':' || text[name.size()] == u'/'))
            return text.left(name.size());
    }
    static const QRegularExpression anyScheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]+):/"));
    return anyScheme.match(text).captured(1);
}

std::optional<LineAddress> refuse(const QString &text, const QString &why, QString *error)
{
    if (error)
        *error = QStringLiteral("bad port address '%1': %2; a network port is %3")
                     .arg(text, why, lineAddressForms());
    return std::nullopt;
}

} // namespace

QString LineAddress::text() const
{
    if (kind == Kind::Serial)
        return device;
    QString scheme;
    for (const Scheme &s : kSchemes) {
        if (s.kind == kind)
            scheme = QLatin1String(s.name);
    }
    const QString shownHost = host.contains(QLatin1Char(':')) ? u'[' + host + u']' : host;
    return QStringLiteral("%1://%2:%3").arg(scheme, shownHost).arg(port);
}

bool isNetworkAddress(const QString &text)
{
    return text.contains(QLatin1String("://")) || !mistypedScheme(text).isEmpty();
}

QString lineAddressForms()
{
    return QStringLiteral("tcp://HOST[:PORT] (a Modbus TCP gateway, port 502 by default), "
                          "rtu+tcp://HOST:PORT (a serial server passing RTU frames) or "
                          "rfc2217://HOST:PORT (a serial server with RFC 2217 port control); "
                          "HOST is a name, an IPv4 address or an IPv6 address in brackets");
}

std::optional<LineAddress> parseLineAddress(const QString &text, QString *error)
{
    if (text.trimmed().isEmpty()) {
        if (error)
            *error = QStringLiteral("no port given");
        return std::nullopt;
    }
    if (const QString scheme = mistypedScheme(text); !scheme.isEmpty())
        return refuse(text, QStringLiteral("no '://' after '%1'").arg(scheme), error);
    if (!isNetworkAddress(text)) {
        LineAddress serial;
        serial.device = text;
        return serial;
    }

    const qsizetype schemeEnd = text.indexOf(QLatin1String("://"));
    const QString schemeText = text.left(schemeEnd);
    const Scheme *scheme = nullptr;
    for (const Scheme &s : kSchemes) {
        if (schemeText.compare(QLatin1String(s.name), Qt::CaseInsensitive) == 0)
            scheme = &s;
    }
    if (!scheme)
        return refuse(text, QStringLiteral("unknown form '%1://'").arg(schemeText), error);

    LineAddress address;
    address.kind = scheme->kind;
    const QString rest = text.mid(schemeEnd + 3);
    QString portText;
    bool portGiven = false;
    if (rest.startsWith(u'[')) {
        const qsizetype close = rest.indexOf(u']');
        if (close < 0)
            return refuse(text, QStringLiteral("no ']' after the IPv6 address"), error);
        address.host = rest.mid(1, close - 1);
        const QHostAddress ip(address.host);
        if (ip.protocol() != QAbstractSocket::IPv6Protocol)
            return refuse(text, QStringLiteral("'%1' is not an IPv6 address").arg(address.host),
                          error);
        const QString after = rest.mid(close + 1);
        if (!after.isEmpty() && !after.startsWith(u':'))
            return refuse(text, QStringLiteral("'%1' after the address").arg(after), error);
        portGiven = !after.isEmpty();
        portText = after.mid(1);
    } else {
        const qsizetype colons = rest.count(u':');
        if (colons > 1)
            return refuse(text, QStringLiteral("an IPv6 address goes in brackets"), error);
        const qsizetype colon = rest.indexOf(u':');
        address.host = colon < 0 ? rest : rest.left(colon);
        portGiven = colon >= 0;
        portText = colon < 0 ? QString() : rest.mid(colon + 1);
        if (address.host.isEmpty())
            return refuse(text, QStringLiteral("no host"), error);
        const bool validHost = looksLikeIpv4(address.host) ? QHostAddress(address.host).protocol()
                                                                 == QAbstractSocket::IPv4Protocol
                                                           : isHostName(address.host);
        if (!validHost)
            return refuse(text,
                          QStringLiteral("'%1' is not a host name or address").arg(address.host),
                          error);
    }

    if (!portGiven) {
        if (scheme->portRequired)
            return refuse(text, QStringLiteral("no port"), error);
        address.port = kModbusTcpPort;
        return address;
    }
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    const int port = digits.match(portText).hasMatch() ? portText.toInt() : 0;
    if (port < 1 || port > 65535)
        return refuse(text, QStringLiteral("'%1' is not a port number (1-65535)").arg(portText),
                      error);
    address.port = quint16(port);
    return address;
}

} // namespace line
