/*
 * Turns the text of an INI-like configuration file into a Config and a list of mistakes, without
 * stopping at the first one. readConfig works in two passes: the lines become Sections of Entries
 * with their line numbers, then the keys of a section go through a table of checks that Reader
 * runs, collecting the errors. Checks that span several keys come last. A refused value leaves its
 * field as it was, so the errors must be looked at before the Config is used. sharedPorts and
 * describeConfig take a Config and ask the caller's targetOf where a port name leads.
 */
#include "monitor_config.h"

#include "line/line_address.h"
#include "list_syntax.h"
#include "module/registers.h"
#include "output/device_text.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSet>

#include <functional>
#include <map>

using namespace cli;

namespace monitor {

namespace {

// Accepts plain digits within low and high, both included; a sign, a space or an empty text is
// refused. Nine digits at most keep the value below 2147483647, so toInt cannot overflow.
std::optional<int> wholeNumber(const QString &text, int low, int high)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    const int v = text.toInt();
    if (v < low || v > high)
        return std::nullopt;
    return v;
}

// "host:port" or "[v6]:port" as its two parts.
std::optional<std::pair<QString, int>> hostAndPort(const QString &text, bool portOptional,
                                                   int defaultPort)
{
    // Captures an address in brackets, or else a name or IPv4 address, then the port. IPv6 needs
    // its brackets, because its own colons could not be told from the one before the port.
    static const QRegularExpression form(
        QStringLiteral("^(?:\\[([0-9A-Fa-f:.]+)\\]|([A-Za-z0-9._-]+))(?::([0-9]{1,5}))?$"));
    const auto m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QString host = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
    if (m.captured(3).isEmpty()) {
        if (!portOptional)
            return std::nullopt;
        return std::pair{host, defaultPort};
    }
    // The pattern lets five digits through, so 0 and 99999 are refused here.
    const auto port = wholeNumber(m.captured(3), 1, 65535);
    if (!port)
        return std::nullopt;
    return std::pair{host, *port};
}

// A value and the comment after it: "1883   ; the default" is "1883".
QString valueWithoutComment(const QString &text)
{
    // A mark starts a comment only after white space: "a#b" stays whole, "a #b" becomes "a". There
    // is no quoting, so a value cannot hold a space followed by ; or #. The loop starts at 1
    // because it looks at the character before.
    for (qsizetype i = 1; i < text.size(); ++i) {
        if ((text[i] == QLatin1Char(';') || text[i] == QLatin1Char('#')) && text[i - 1].isSpace())
            return text.left(i).trimmed();
    }
    if (text.startsWith(QLatin1Char(';')) || text.startsWith(QLatin1Char('#')))
        return {};
    return text.trimmed();
}

// One key = value line. line counts from 1, and value is trimmed and may be empty, which some keys
// take as "off".
struct Entry
{
    int line;
    QString key;
    QString value;
};

// A [section] line and the entries that follow it, in file order, repeated keys included.
struct Section
{
    int line = 0;
    QString name;
    QList<Entry> entries;
};

// Collects mistakes while the reading goes on, so that one run shows as many as it can find. The
// check functions write straight into the configuration and report here.
class Reader
{
public:
    QList<ConfigError> errors;

    void error(int line, const QString &key, const QString &message)
    {
        errors.append({line, key, message});
    }

    // The keys of a section, each checked by its function; unknown and repeated keys are
    // mistakes.
    using Check = std::function<void(const Entry &)>;
    // Runs the check of each known key at its first appearance. An absent key runs no check, so
    // its default stands, and the caller must notice a missing key that is required.
    void readSection(const Section &section, const std::map<QString, Check> &checks)
    {
        QSet<QString> seen;
        for (const Entry &e : section.entries) {
            const auto check = checks.find(e.key);
            if (check == checks.end()) {
                // The map is sorted, so the message lists the known keys in alphabetical order.
                QStringList known;
                for (const auto &[k, c] : checks)
                    known << k;
                error(e.line, e.key,
                      QStringLiteral("not a key of [%1] (it takes: %2)")
                          .arg(section.name, known.join(QStringLiteral(", "))));
                continue;
            }
            if (seen.contains(e.key)) {
                error(e.line, e.key, QStringLiteral("given twice in [%1]").arg(section.name));
                continue;
            }
            // Marked before the check runs: a second value is reported as a repeat even if the
            // first was refused, and never replaces it.
            seen.insert(e.key);
            check->second(e);
        }
    }

    // Both bounds are allowed. On a mistake, into keeps its former value, usually the default.
    void number(const Entry &e, int low, int high, const QString &unit, int &into)
    {
        if (const auto v = wholeNumber(e.value, low, high))
            into = *v;
        else
            error(e.line, e.key,
                  QStringLiteral("wants %1-%2%3, not \"%4\"")
                      .arg(low)
                      .arg(high)
                      .arg(unit.isEmpty() ? QString() : QLatin1Char(' ') + unit, e.value));
    }
};

// Fills mqtt from the [mqtt] section. clientIdLine becomes the line of client_id when the key is
// there, which readConfig uses to tell a given id from a missing one.
void readMqtt(Reader &r, const Section &s, MqttConfig &mqtt, int &clientIdLine)
{
    // + and # are MQTT's wildcards and may not stand in a topic that is published to; a null
    // character is not allowed in any topic.
    static const QRegularExpression topicLevel(QStringLiteral("^[^#+\\x00]+$"));
    const auto topicKey = [&r](const Entry &e, QString &into, bool mayBeEmpty) {
        // An empty discovery_prefix is a valid choice and switches discovery off, while an empty
        // topic_prefix is a mistake.
        if (e.value.isEmpty() && mayBeEmpty) {
            into.clear();
        } else if (e.value.isEmpty() || !topicLevel.match(e.value).hasMatch()
                   || e.value.startsWith(QLatin1Char('/')) || e.value.endsWith(QLatin1Char('/'))
                   || e.value.startsWith(QLatin1Char('$'))) {
            r.error(e.line, e.key,
                    QStringLiteral("wants a topic without +, #, a leading $ or a slash at "
                                   "either end, not \"%1\"")
                        .arg(e.value));
        } else {
            into = e.value;
        }
    };
    r.readSection(
        s, {{QStringLiteral("broker"),
             [&](const Entry &e) {
                 // An empty value takes away the default broker that readConfig set, which turns
                 // MQTT off. Leaving the key out keeps that default.
                 if (e.value.isEmpty()) {
                     mqtt.broker.reset();
                 } else if (const auto b = parseBrokerAddress(e.value)) {
                     mqtt.broker = *b;
                 } else {
                     r.error(e.line, e.key,
                             QStringLiteral("wants mqtt://HOST[:PORT] or mqtts://HOST[:PORT], "
                                            "not \"%1\"")
                                 .arg(e.value));
                 }
             }},
            {QStringLiteral("client_id"),
             [&](const Entry &e) {
                 // MQTT puts a two-byte length before a string, so 65535 bytes of UTF-8 is the
                 // most an id can have. Bytes are counted, not characters.
                 if (e.value.isEmpty() || e.value.toUtf8().size() > 65535)
                     r.error(e.line, e.key, QStringLiteral("wants a name, not nothing"));
                 else
                     mqtt.clientId = e.value;
                 // Set for a refused id too, so that readConfig does not put the made-up one in
                 // its place.
                 clientIdLine = e.line;
             }},
            {QStringLiteral("username"), [&](const Entry &e) { mqtt.username = e.value; }},
            {QStringLiteral("password_file"), [&](const Entry &e) { mqtt.passwordFile = e.value; }},
            {QStringLiteral("ca_file"), [&](const Entry &e) { mqtt.caFile = e.value; }},
            {QStringLiteral("topic_prefix"),
             [&](const Entry &e) { topicKey(e, mqtt.topicPrefix, false); }},
            {QStringLiteral("discovery_prefix"),
             [&](const Entry &e) { topicKey(e, mqtt.discoveryPrefix, true); }},
            {QStringLiteral("default_entity_id"),
             [&](const Entry &e) {
                 if (e.value == QLatin1String("yes"))
                     mqtt.defaultEntityId = true;
                 else if (e.value == QLatin1String("no"))
                     mqtt.defaultEntityId = false;
                 else
                     r.error(e.line, e.key,
                             QStringLiteral("wants yes or no, not \"%1\"").arg(e.value));
             }},
            {QStringLiteral("reconnect_max"), [&](const Entry &e) {
                 r.number(e, 1000, 600'000, QStringLiteral("ms"), mqtt.reconnectMaxMs);
             }}});
}

void readMetrics(Reader &r, const Section &s, std::optional<ListenAddress> &metrics)
{
    r.readSection(s, {{QStringLiteral("listen"), [&](const Entry &e) {
                           // As with the broker, an empty value switches the metrics off and a
                           // missing key keeps the default address.
                           if (e.value.isEmpty()) {
                               metrics.reset();
                           } else if (const auto a = parseListenAddress(e.value)) {
                               metrics = *a;
                           } else {
                               r.error(e.line, e.key,
                                       QStringLiteral("wants ADDRESS:PORT, as 127.0.0.1:%1 or "
                                                      "[::1]:%1, not \"%2\"")
                                           .arg(kDefaultMetricsPort)
                                           .arg(e.value));
                           }
                       }}});
}

// Reads one [bus.NAME] section. port and stations are required, the other keys have defaults. The
// bus is returned even when keys were refused or missing, with the errors in r.
BusConfig readBus(Reader &r, const Section &s, const QString &name)
{
    BusConfig bus;
    bus.name = name;
    bus.line = s.line;
    bool portGiven = false;
    bool stationsGiven = false;
    r.readSection(
        s,
        {{QStringLiteral("port"),
          [&](const Entry &e) {
              // Set before the value is judged, so that a bad port gets one error for its value
              // and not a second one for being absent.
              portGiven = true;
              bus.portLine = e.line;
              // The parse result holds either a reason as text or the parsed port. Only its
              // verdict is used here: bus.port keeps the name as written, and targetOf resolves it
              // later.
              const auto port = parsePortName(e.value);
              if (const auto *why = std::get_if<QString>(&port))
                  r.error(e.line, e.key, *why);
              else
                  bus.port = e.value;
          }},
         {QStringLiteral("baud"),
          [&](const Entry &e) {
              const auto v = wholeNumber(e.value, 1, 4'000'000);
              if (v && isSupportedBaud(*v))
                  bus.baud = *v;
              else
                  r.error(
                      e.line, e.key,
                      QStringLiteral("wants 4800, 9600, 14400 or 19200, not \"%1\"").arg(e.value));
          }},
         {QStringLiteral("stations"),
          [&](const Entry &e) {
              stationsGiven = true;
              // Station numbers outside the module's first and last station are refused by the
              // list parser, whose reason goes into the error as it is.
              const auto list
                  = parseNumberList(e.value, module::kFirstStation, module::kLastStation);
              if (const auto *why = std::get_if<QString>(&list))
                  r.error(e.line, e.key, *why);
              else
                  bus.stations = std::get<QList<int>>(list);
          }},
         {QStringLiteral("interval"),
          [&](const Entry &e) {
              r.number(e, 100, 86'400'000, QStringLiteral("ms"), bus.intervalMs);
          }},
         {QStringLiteral("timeout"),
          [&](const Entry &e) { r.number(e, 10, 60'000, QStringLiteral("ms"), bus.timeoutMs); }},
         {QStringLiteral("retries"), [&](const Entry &e) { r.number(e, 0, 10, {}, bus.retries); }},
         {QStringLiteral("labels"), [&](const Entry &e) {
              bus.labels = e.value;
              bus.labelsLine = e.line;
          }}});
    // A missing key has no line of its own, so the error points to the section's line.
    if (!portGiven)
        r.error(s.line, QStringLiteral("port"),
                QStringLiteral("[bus.%1] names no port (port = COM5, a device path or a "
                               "network address)")
                    .arg(name));
    if (!stationsGiven)
        r.error(s.line, QStringLiteral("stations"),
                QStringLiteral("[bus.%1] names no stations (stations = 1-15)").arg(name));
    return bus;
}

} // namespace

// Shortens runs of consecutive numbers: 1, 2, 3, 5 becomes "1-3,5", and 7, 8 becomes "7-8". A run
// is sought between neighbours in the list, so an unsorted list gives a correct but longer text.
QString stationsText(const QList<int> &stations)
{
    QStringList parts;
    // i is the start of a run and j moves to its last member; the next run starts after j, which
    // is why the loop has no step of its own.
    for (qsizetype i = 0; i < stations.size();) {
        qsizetype j = i;
        while (j + 1 < stations.size() && stations[j + 1] == stations[j] + 1)
            ++j;
        parts << (j == i ? QString::number(stations[i])
                         : QStringLiteral("%1-%2").arg(stations[i]).arg(stations[j]));
        i = j + 1;
    }
    return parts.join(QLatin1Char(','));
}

// Compares what decides how a bus is polled. Name, labels, rooms and line numbers are left out, so
// a change in those alone still counts as the same polling. The stations must also be in the same
// order.
bool samePolling(const BusConfig &a, const BusConfig &b)
{
    return a.port == b.port && a.baud == b.baud && a.stations == b.stations
           && a.intervalMs == b.intervalMs && a.timeoutMs == b.timeoutMs && a.retries == b.retries;
}

QString BrokerAddress::text() const
{
    // hostAndPort took the brackets off an IPv6 host; they go back on here so that the text can be
    // parsed again.
    const QString h
        = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return QStringLiteral("%1://%2:%3")
        .arg(tls ? QLatin1String("mqtts") : QLatin1String("mqtt"), h)
        .arg(port);
}

QString ListenAddress::text() const
{
    const QString h = host.protocol() == QAbstractSocket::IPv6Protocol
                          ? QLatin1Char('[') + host.toString() + QLatin1Char(']')
                          : host.toString();
    return QStringLiteral("%1:%2").arg(h).arg(port);
}

std::optional<BrokerAddress> parseBrokerAddress(const QString &text)
{
    BrokerAddress b;
    QString rest;
    if (text.startsWith(QLatin1String("mqtt://"))) {
        rest = text.mid(7);
    } else if (text.startsWith(QLatin1String("mqtts://"))) {
        b.tls = true;
        b.port = 8883;
        rest = text.mid(8);
    } else {
        return std::nullopt;
    }
    if (rest.endsWith(QLatin1Char('/')))
        rest.chop(1);
    const auto hp = hostAndPort(rest, true, b.port);
    if (!hp)
        return std::nullopt;
    b.host = hp->first;
    b.port = hp->second;
    return b;
}

std::optional<ListenAddress> parseListenAddress(const QString &text)
{
    const auto hp = hostAndPort(text, false, 0);
    if (!hp)
        return std::nullopt;
    ListenAddress a;
    if (hp->first == QLatin1String("localhost"))
        a.host = QHostAddress(QHostAddress::LocalHost);
    else if (!a.host.setAddress(hp->first))
        return std::nullopt;
    a.port = hp->second;
    return a;
}

// Gives the same id on every start with the same host, prefix and path, and most likely a
// different one for another configuration on that host. That matters because a broker drops a
// connected client when another comes with its id. The hash is cut to 8 hex digits to keep the id
// short.
QString defaultClientId(const QString &hostName, const QString &topicPrefix,
                        const QString &configPath)
{
    // The newline keeps the two parts distinct: "a" with "bc" and "ab" with "c" would otherwise
    // hash alike.
    const QByteArray hash = QCryptographicHash::hash(
        (topicPrefix + QLatin1Char('\n') + configPath).toUtf8(), QCryptographicHash::Sha1);
    return QStringLiteral("co2tool-%1-%2")
        .arg(hostName, QString::fromLatin1(hash.toHex().left(8)));
}

// Reads the whole file and returns both the configuration and its mistakes. hostName and
// configPath serve only to make up a client id when none is given.
ConfigReading readConfig(QByteArrayView text, const QString &hostName, const QString &configPath)
{
    Reader r;
    ConfigReading reading;
    Config &config = reading.config;
    // Set before the sections are read, so a file without [mqtt] or [metrics] gets a local broker
    // and a local metrics address, not "off".
    config.mqtt.broker = BrokerAddress{false, QStringLiteral("127.0.0.1"), 1883};
    config.metrics = ListenAddress{QHostAddress(QHostAddress::LocalHost), kDefaultMetricsPort};

    // First the file's shape: sections and their entries.
    static const QRegularExpression sectionLine(QStringLiteral("^\\[([^\\]]*)\\]$"));
    static const QRegularExpression keyForm(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    QList<Section> sections;
    // Empty lines are kept by the split, so the index plus one is the line's number in the file.
    const QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const int number = i + 1;
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // A byte order mark is not white space: trimmed would leave it, and the first line would
        // not be recognised.
        if (i == 0 && line.startsWith(QChar(0xFEFF)))
            line.remove(0, 1);
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';'))
            || line.startsWith(QLatin1Char('#')))
            continue;
        // Done for the whole line before it is sorted, so a comment may follow a [section] as well
        // as a value.
        line = valueWithoutComment(line);
        if (const auto m = sectionLine.match(line); m.hasMatch()) {
            sections.append({number, m.captured(1).trimmed(), {}});
            continue;
        }
        // The first = divides the line, so a value may contain more of them: "username = a=b"
        // gives "a=b".
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString key = eq < 0 ? QString() : line.left(eq).trimmed();
        if (eq < 0 || !keyForm.match(key).hasMatch()) {
            r.error(number, {},
                    QStringLiteral("neither [section] nor key = value: \"%1\"").arg(line));
            continue;
        }
        if (sections.isEmpty()) {
            r.error(number, key, QStringLiteral("comes before any [section]"));
            continue;
        }
        sections.last().entries.append({number, key, line.mid(eq + 1).trimmed()});
    }

    // Then each section's keys.
    static const QRegularExpression busName(QStringLiteral("^bus\\.([A-Za-z0-9_-]+)$"));
    QSet<QString> seen;
    for (const Section &s : sections) {
        // A repeated section is skipped whole and its keys are not checked. This also keeps the
        // names in config.buses unique.
        if (seen.contains(s.name)) {
            r.error(s.line, {}, QStringLiteral("[%1] is given twice").arg(s.name));
            continue;
        }
        seen.insert(s.name);
        if (s.name == QLatin1String("mqtt")) {
            readMqtt(r, s, config.mqtt, config.clientIdLine);
        } else if (s.name == QLatin1String("metrics")) {
            readMetrics(r, s, config.metrics);
        } else if (const auto m = busName.match(s.name); m.hasMatch()) {
            config.buses.append(readBus(r, s, m.captured(1)));
        } else if (s.name.startsWith(QLatin1String("bus."))) {
            // Reached by names that busName did not match, such as "bus." or "bus.a b", to give a
            // more exact message than the last branch.
            r.error(
                s.line, {},
                QStringLiteral("[%1]: a bus's name is letters, digits, _ and - only").arg(s.name));
        } else {
            r.error(s.line, {},
                    QStringLiteral("[%1] is not a section (they are [mqtt], [metrics] and "
                                   "[bus.NAME])")
                        .arg(s.name));
        }
    }
    // Has to wait until the sections are read, because topic_prefix is part of the hash and may
    // come anywhere in [mqtt].
    if (config.clientIdLine == 0)
        config.mqtt.clientId = defaultClientId(hostName, config.mqtt.topicPrefix, configPath);
    if (config.buses.isEmpty())
        r.error(0, {}, QStringLiteral("no [bus.NAME] section: nothing to poll"));
    // Checked after the sections because ca_file may come before broker. The entries are searched
    // again to find the key's line. With MQTT off, the key is let pass.
    if (!config.mqtt.caFile.isEmpty() && config.mqtt.broker && !config.mqtt.broker->tls) {
        for (const Section &s : sections) {
            for (const Entry &e : s.entries) {
                if (s.name == QLatin1String("mqtt") && e.key == QLatin1String("ca_file"))
                    r.error(e.line, e.key, QStringLiteral("is for an mqtts:// broker"));
            }
        }
    }
    // The other way round is allowed: a username without a password file is no mistake.
    if (!config.mqtt.passwordFile.isEmpty() && config.mqtt.username.isEmpty())
        r.error(0, QStringLiteral("password_file"),
                QStringLiteral("a password wants a username too"));
    reading.errors = r.errors;
    return reading;
}

QString errorText(const QString &file, const ConfigError &error)
{
    QString place = file;
    if (error.line > 0)
        place += QStringLiteral(":%1").arg(error.line);
    if (!error.key.isEmpty())
        place += QStringLiteral(": %1").arg(error.key);
    return QStringLiteral("%1: %2").arg(place, error.message);
}

// Reports buses that lead to the same serial line, even under different names. Each later bus is
// compared with the first on that line, so three buses on one port give two errors, both naming
// the first.
QList<ConfigError> sharedPorts(const Config &config, const TargetOf &targetOf)
{
    QList<ConfigError> errors;
    // The pointers lead into config.buses, which stays unchanged while this function runs.
    std::map<QString, const BusConfig *> first; // device -> the first bus on it
    for (const BusConfig &b : config.buses) {
        const exchange::PortTarget target = targetOf(b.port);
        // Without a device there is nothing to compare, so such a bus is left out.
        if (target.device.isEmpty())
            continue;
        const auto address = line::parseLineAddress(target.device);
        // A Modbus TCP server can take several clients, so sharing one is no mistake.
        if (address && address->kind == line::LineAddress::Kind::ModbusTcp)
            continue;
        // A device by its node, whatever link led to it; a serial server by its address.
        const QString key = address && address->isNetwork() ? address->text()
                                                            : output::deviceNodeOf(target.device);
        // try_emplace leaves an existing entry alone, so place is the first bus on this line
        // whether or not b was added.
        const auto [place, isNew] = first.try_emplace(key, &b);
        if (isNew)
            continue;
        const BusConfig &other = *place->second;
        // When the two names differ, the message adds the later one, since the clash could not be
        // seen from the file.
        const QString same = other.port == b.port
                                 ? QString()
                                 : QStringLiteral(" (%1 leads there too)").arg(b.port);
        errors.append({b.portLine, QStringLiteral("port"),
                       QStringLiteral("[bus.%1] and [bus.%2] (line %3) are on one port, %4%5: a "
                                      "bus has one master; give the stations of both one section")
                           .arg(b.name, other.name)
                           .arg(other.line)
                           .arg(other.port, same)});
    }
    return errors;
}

// Describes the configuration for people: a line for MQTT, one for the metrics and one per bus.
// The password file appears by its path; its content is not read here.
QStringList describeConfig(const Config &config, const TargetOf &targetOf)
{
    QStringList lines;
    const MqttConfig &m = config.mqtt;
    if (m.broker) {
        QString login
            = m.username.isEmpty()
                  ? QStringLiteral("no login")
                  : QStringLiteral("user %1%2")
                        .arg(m.username,
                             m.passwordFile.isEmpty()
                                 ? QString()
                                 : QStringLiteral(", password from %1").arg(m.passwordFile));
        lines << QStringLiteral("mqtt: %1 as %2 (%3), topics %4/..., discovery %5")
                     .arg(m.broker->text(), m.clientId, login, m.topicPrefix,
                          m.discoveryPrefix.isEmpty() ? QStringLiteral("off")
                                                      : m.discoveryPrefix + QStringLiteral("/..."));
    } else {
        lines << QStringLiteral("mqtt: off");
    }
    lines << (config.metrics
                  ? QStringLiteral("metrics: http://%1/metrics").arg(config.metrics->text())
                  : QStringLiteral("metrics: off"));
    for (const BusConfig &b : config.buses) {
        QStringList stations;
        for (const int s : b.stations)
            stations << QString::number(s);
        QString rooms;
        // readConfig stores the labels path but does not fill rooms, so the caller must have
        // loaded them before for this count to be right.
        if (!b.labels.isEmpty())
            rooms = QStringLiteral(", rooms from %1 (%2 of its stations)")
                        .arg(b.labels)
                        .arg(b.rooms.size());
        lines << QStringLiteral("bus %1: %2, stations %3, a round every %4 ms, time-out %5 ms, "
                                "%6%7")
                     .arg(b.name, exchange::placeText(targetOf(b.port), b.baud),
                          stations.join(QLatin1Char(',')))
                     .arg(b.intervalMs)
                     .arg(b.timeoutMs)
                     .arg(b.retries == 1 ? QStringLiteral("1 retry")
                                         : QStringLiteral("%1 retries").arg(b.retries))
                     .arg(rooms);
    }
    return lines;
}

} // namespace monitor
