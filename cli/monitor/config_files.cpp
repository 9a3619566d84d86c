#include "config_files.h"

#include "commissioning/label_file.h"
#include "line/line_address.h"
#include "list_syntax.h"

#include "ports/com_mapping.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <climits>

using namespace cli;

namespace monitor {

namespace {

// "monitor.ini:12: labels", where a message about a key starts.
QString place(const QString &file, int line, const QString &key)
{
    return QStringLiteral("%1:%2: %3").arg(file).arg(line).arg(key);
}

// The rooms of a bus's stations from its labels file, or the mistake that stopped it.
void readRooms(const QString &configFile, BusConfig &bus, const exchange::PortTarget &target,
               ConfigFiles &out)
{
    if (bus.labels.isEmpty())
        return;
    const QString where = place(configFile, bus.labelsLine, QStringLiteral("labels"));
    const QString path = QDir(QFileInfo(configFile).absolutePath()).filePath(bus.labels);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        out.errors << QStringLiteral("%1: cannot read %2: %3").arg(where, path, file.errorString());
        return;
    }
    const auto parsed = commissioning::LabelFile::parse(file.readAll());
    if (const auto *errors = std::get_if<commissioning::FileErrors>(&parsed)) {
        // Every bad line of the file, each said with the key that named it.
        for (const commissioning::FileError &error : *errors)
            out.errors << QStringLiteral("%1: %2").arg(where, commissioning::errorText(path, error));
        return;
    }
    const auto &labels = std::get<commissioning::LabelFile>(parsed);
    for (const int station : bus.stations) {
        const QString room = labels.labelOf(bus.port, target.device, station);
        if (!room.isEmpty())
            bus.rooms.insert(station, room);
    }
    QStringList unpolled;
    for (const int station : labels.stationsOn(bus.port, target.device)) {
        if (!bus.stations.contains(station))
            unpolled << QString::number(station);
    }
    if (!unpolled.isEmpty())
        out.warnings << QStringLiteral("%1: %2 names station%3 %4, which [bus.%5] does not poll")
                            .arg(where, bus.labels, unpolled.size() == 1 ? "" : "s",
                                 unpolled.join(QStringLiteral(", ")), bus.name);
}

// A serial device that is not there now is no mistake: an adapter may be plugged in later,
// and the bus opens it once it is. Said, so that a mistyped path is not found only by the
// offline stations.
void checkDevice(const QString &configFile, const BusConfig &bus,
                 const exchange::PortTarget &target, ConfigFiles &out)
{
    const QString where = place(configFile, bus.portLine, QStringLiteral("port"));
    if (target.device.isEmpty()) {
        out.warnings << QStringLiteral("%1: %2 stands for no device (%3); the bus waits for one")
                            .arg(where, bus.port, target.unmapped);
        return;
    }
    if (line::isNetworkAddress(target.device) || QFileInfo::exists(target.device))
        return;
    out.warnings << QStringLiteral("%1: %2 is not there now; the bus opens it once it is (an "
                                   "adapter plugged in later)")
                        .arg(where, target.where());
}

} // namespace

exchange::PortTarget targetOf(const QString &port, const ports::ComMapping &mapping)
{
    const auto name = parsePortName(port);
    if (const auto *p = std::get_if<PortName>(&name))
        return exchange::portTarget(*p, mapping);
    return {port, port, {}};
}

ConfigFiles readConfigFiles(const QString &file, const ports::ComMapping &mapping)
{
    ConfigFiles out;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        out.errors << QStringLiteral("cannot read %1: %2").arg(file, f.errorString());
        return out;
    }
    const ConfigReading reading = readConfig(f.readAll(), QSysInfo::machineHostName(),
                                             QFileInfo(file).absoluteFilePath());
    out.config = reading.config;
    QList<ConfigError> errors = reading.errors;
    const TargetOf target = [&mapping](const QString &port) { return targetOf(port, mapping); };
    // Every mistake in one run, in the file's order (those of the file as a whole last).
    errors += sharedPorts(out.config, target);
    std::stable_sort(errors.begin(), errors.end(), [](const ConfigError &a, const ConfigError &b) {
        return (a.line == 0 ? INT_MAX : a.line) < (b.line == 0 ? INT_MAX : b.line);
    });
    for (const ConfigError &e : std::as_const(errors))
        out.errors << errorText(file, e);

    // The password: the first line of its file, never the configuration's or the command
    // line's (where ps and the shell's history would show it), and never written anywhere.
    const QString passwordFile = out.config.mqtt.passwordFile;
    if (!passwordFile.isEmpty()) {
        QFile pf(passwordFile);
        if (!pf.open(QIODevice::ReadOnly)) {
            out.errors << errorText(
                file, {0, QStringLiteral("password_file"),
                       QStringLiteral("cannot read %1: %2").arg(passwordFile, pf.errorString())});
        } else {
            out.password = pf.readLine();
            while (out.password.endsWith('\n') || out.password.endsWith('\r'))
                out.password.chop(1);
            const auto perms = QFileInfo(passwordFile).permissions();
            if (perms & (QFileDevice::ReadOther | QFileDevice::ReadGroup))
                out.warnings << QStringLiteral(
                                    "others may read the password file %1 (chmod 600 %1)")
                                    .arg(passwordFile);
        }
    }
    for (BusConfig &bus : out.config.buses) {
        const exchange::PortTarget t = target(bus.port);
        readRooms(file, bus, t, out);
        // A bus without a (good) port has its mistake said already.
        if (!bus.port.isEmpty())
            checkDevice(file, bus, t, out);
    }
    return out;
}

QStringList clientIdClashes(const QString &file, const Config &config)
{
    QStringList warnings;
    if (config.clientIdLine == 0 || !config.mqtt.broker)
        return warnings;
    const QFileInfo self(file);
    const QDir folder = self.absoluteDir();
    for (const QFileInfo &other :
         folder.entryInfoList({QStringLiteral("*.ini")}, QDir::Files | QDir::Readable, QDir::Name)) {
        if (other.absoluteFilePath() == self.absoluteFilePath())
            continue;
        QFile f(other.absoluteFilePath());
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // Only a monitor's configuration without mistakes says which id it would use.
        const ConfigReading theirs
            = readConfig(f.readAll(), QSysInfo::machineHostName(), other.absoluteFilePath());
        if (!theirs.errors.isEmpty() || theirs.config.mqtt.broker != config.mqtt.broker
            || theirs.config.mqtt.clientId != config.mqtt.clientId)
            continue;
        warnings << QStringLiteral("%1: %2 gives the broker the same client id, \"%3\": two "
                                   "monitors with one client id knock each other off the broker "
                                   "(leave client_id out, and each configuration has its own)")
                        .arg(place(file, config.clientIdLine, QStringLiteral("client_id")),
                             other.fileName(), config.mqtt.clientId);
    }
    return warnings;
}

} // namespace monitor
