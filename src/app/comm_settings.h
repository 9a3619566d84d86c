#pragma once

// comm.set: one line "<port>,<rate>" and CR LF, for example "4,19200\r\n".

#include <QByteArray>
#include <QString>

#include <optional>

struct CommSettings
{
    qint16 commNum = 0;
    qint16 commRate = 0;
};

// The first two numbers of the file, separated by a comma or a line end; whatever follows
// is not read. Nothing when there are not two integers that fit in 16 bits.
std::optional<CommSettings> parseCommSet(const QByteArray &content);

// The file's bytes for a port and rate.
QByteArray formatCommSet(const CommSettings &settings);

QString commSetPath(const QString &toolDir);
