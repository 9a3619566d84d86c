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
    // The co2ctl executable of this build, copied once into a folder of its own: co2ctl's
    // settings folder is the one it lies in, and the build folder may hold a comm.set and
    // COMn links (./run and the window leave them there) that would change its defaults.
    static QString program();

    // Runs co2ctl with arguments (program: another copy of it) and waits for its end.
    static CtlRun run(const QStringList &arguments, const QString &program = CtlProcess::program());
};
