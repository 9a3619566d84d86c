#pragma once

// co2ctl in a child process, for end-to-end tests and the bench: run to its end with its
// exit status, stdout and stderr.

#include <QByteArray>
#include <QProcess>
#include <QStringList>

struct CtlRun
{
    int exitCode = -1; // -1: it crashed or did not finish
    QByteArray out;
    QByteArray err;

    // stdout's lines without their CR LF or LF; stderr's likewise
    QStringList outLines() const;
    QStringList errLines() const;
};

class CtlProcess
{
public:
    // The co2ctl executable of this build.
    static QString program();

    // Runs co2ctl with arguments (program: another copy of it) and waits for its end.
    static CtlRun run(const QStringList &arguments, const QString &program = CtlProcess::program());
};
