/*
 * Runs a program to its end and gathers its exit code and both output streams into a CtlRun, which
 * splits them into lines on request. The default program is a copy made on first use and shared by
 * later runs. A child that cannot start, hangs or crashes still yields a CtlRun, its exit code
 * left at -1.
 */
#include "ctl_process.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

// Generous: a loaded machine may take a while; nothing waits longer than it must.
constexpr int kFinishMs = 60'000;

QStringList linesOf(const QByteArray &bytes)
{
    QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    // "a\r\nb\r\n" splits into three pieces, the last one empty; without it two lines remain, and
    // empty output gives none.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString &line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    return lines;
}

} // namespace

QStringList CtlRun::outLines() const
{
    return linesOf(out);
}

QStringList CtlRun::errLines() const
{
    return linesOf(err);
}

QString CtlProcess::program()
{
    // Declared before the copy, which needs it; being static, the folder stays until the process
    // exits.
    static const QTemporaryDir folder;
    static const QString copy = [] {
        const QString path = folder.filePath(QStringLiteral("co2ctl"));
        if (!folder.isValid() || !QFile::copy(QStringLiteral(CO2CTL_PATH), path))
            qFatal("could not copy %s into a folder of its own", CO2CTL_PATH);
        return path;
    }();
    return copy;
}

CtlRun CtlProcess::run(const QStringList &arguments, const QString &program)
{
    QProcess process;
    process.start(program, arguments);
    CtlRun run;
    if (!process.waitForFinished(kFinishMs)) {
        qWarning("co2ctl %s did not finish", qPrintable(arguments.join(u' ')));
        process.kill();
        process.waitForFinished();
    } else if (process.exitStatus() == QProcess::NormalExit) {
        run.exitCode = process.exitCode();
    }
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}
