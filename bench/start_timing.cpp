#include "start_timing.h"

#include "process_figures.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <ctime>

namespace {

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

} // namespace

std::optional<StartFigures> timeOneStart(const QString &probePath, QString *error)
{
    QProcess probe;
    probe.setProgram(probePath);
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const qint64 startNs = monotonicNs();
    probe.start();
    const QDeadlineTimer deadline(20'000);
    while (!probe.canReadLine() && !deadline.hasExpired())
        probe.waitForReadyRead(int(deadline.remainingTime()));
    const QByteArray line = probe.readLine().trimmed();
    std::optional<StartFigures> figures;
    if (line.startsWith("shown ")) {
        figures = StartFigures{(line.mid(6).toLongLong() - startNs) / 1e6, 0};
        // Resident memory of the window as it sits there, once start-up is over.
        QEventLoop settle;
        QTimer::singleShot(1000, &settle, &QEventLoop::quit);
        settle.exec();
        figures->residentBytes = procfig::residentBytes(probe.processId());
    } else {
        *error = QStringLiteral("co2tool_probe did not show its window: %1 %2")
                     .arg(probe.errorString(), QString::fromLocal8Bit(line));
    }
    probe.terminate();
    if (!probe.waitForFinished(5000)) {
        probe.kill();
        probe.waitForFinished(5000);
    }
    return figures;
}
