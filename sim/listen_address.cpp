#include "listen_address.h"

#include <QRegularExpression>

namespace sim {

namespace {

constexpr quint16 kModbusTcpPort = 502;

QString scheme(ListenAddress::Form form)
{
    switch (form) {
    case ListenAddress::Form::RtuOverTcp:
        return QStringLiteral("rtu+tcp");
    case ListenAddress::Form::ModbusTcp:
        return QStringLiteral("tcp");
    case ListenAddress::Form::Rfc2217:
        return QStringLiteral("rfc2217");
    }
    return {};
}

} // namespace

QString ListenAddress::textWithPort(quint16 actualPort) const
{
    const QString hostText = host.protocol() == QAbstractSocket::IPv6Protocol
                                 ? QStringLiteral("[%1]").arg(host.toString())
                                 : host.toString();
    return QStringLiteral("%1://%2:%3").arg(scheme(form), hostText).arg(actualPort);
}

std::optional<ListenAddress> parseListenAddress(const QString &text, QString *error)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(rtu\+tcp|tcp|rfc2217)://(\[[0-9A-Fa-f:.]+\]|[0-9.]+)(?::([0-9]{1,5}))?$)"));
    const auto fail = [&](const QString &why) {
        *error = QStringLiteral("--listen \"%1\": %2; the forms are rtu+tcp://HOST:PORT, "
                                "tcp://HOST[:PORT] and rfc2217://HOST:PORT, HOST an IP "
                                "address (IPv6 in brackets), PORT 0 for a free one")
                     .arg(text, why);
        return std::nullopt;
    };
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    if (!m.hasMatch())
        return fail(QStringLiteral("not an address co2sim listens on"));

    ListenAddress address;
    const QString form = m.captured(1);
    address.form = form == QLatin1String("tcp")       ? ListenAddress::Form::ModbusTcp
                   : form == QLatin1String("rfc2217") ? ListenAddress::Form::Rfc2217
                                                      : ListenAddress::Form::RtuOverTcp;
    QString host = m.captured(2);
    const bool bracketed = host.startsWith(u'[');
    if (bracketed)
        host = host.mid(1, host.size() - 2);
    if (!address.host.setAddress(host)
        || (address.host.protocol() == QAbstractSocket::IPv6Protocol) != bracketed)
        return fail(QStringLiteral("\"%1\" is not an IP address").arg(m.captured(2)));

    if (m.captured(3).isEmpty()) {
        if (address.form != ListenAddress::Form::ModbusTcp)
            return fail(QStringLiteral("the port is missing"));
        address.port = kModbusTcpPort;
    } else {
        const int port = m.captured(3).toInt();
        if (port > 65535)
            return fail(QStringLiteral("port %1 is beyond 65535").arg(port));
        address.port = quint16(port);
    }
    return address;
}

} // namespace sim
