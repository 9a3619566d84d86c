#pragma once

// comm.set, the tool's only configuration: one line "<port>,<rate>" and CR LF, for example
// "4,19200\r\n", in the tool's settings folder (settings_dir.h). The window reads it at
// start-up and writes it with "保存设置"; co2ctl reads it for its default port and rate.
//
// The rules are pure functions over bytes and texts; readCommSet and writeCommSet are the
// thin file ends around them.

#include <QByteArray>
#include <QString>

#include <optional>

namespace ports {

struct CommSettings
{
    qint16 commNum = 0;
    qint16 commRate = 0;

    friend bool operator==(const CommSettings &, const CommSettings &) = default;
};

// What start-up takes when comm.set is missing (the normal first start), unreadable, or not
// two 16-bit numbers: port 0, which has no entry in the port list, so the port stays closed,
// and 9600 baud.
inline constexpr CommSettings kFirstStartSettings{0, 9600};

// The first two numbers of the file, separated by a comma or a line end; whatever follows
// is not read. Nothing when there are not two integers that fit in 16 bits.
std::optional<CommSettings> parseCommSet(const QByteArray &content);

// The file's bytes for a port and rate.
QByteArray formatCommSet(const CommSettings &settings);

QString commSetPath(const QString &toolDir);

// The stored settings, or kFirstStartSettings when the file gives none.
CommSettings readCommSet(const QString &path);

// Replaces the file as a whole (a crash or a full disk leaves the old one), creating its
// folder when missing. Nothing on success, else the system's reason.
std::optional<QString> writeCommSet(const QString &path, const CommSettings &settings);

} // namespace ports
