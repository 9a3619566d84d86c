#include "sim_process.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

#include <csignal>
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

namespace {

// Generous: a loaded machine may take a while to start a process, and nothing waits longer
// than it has to.
constexpr int kStartMs = 20'000;
constexpr int kStopMs = 10'000;

} // namespace

SimProcess::SimProcess(const QString &dir, const QString &linkName, const QStringList &options)
    : m_linkPath(QDir(dir).filePath(linkName))
    , m_logPath(QDir(dir).filePath(linkName + QStringLiteral(".log")))
    , m_options(options)
{
    m_process.setProgram(program());
    m_process.setReadChannel(QProcess::StandardOutput);
#ifdef Q_OS_LINUX
    // A test killed by a time-out must not leave modules behind.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
}

QString SimProcess::program()
{
    return QStringLiteral(CO2SIM_PATH);
}

SimProcess::~SimProcess()
{
    stop();
}

bool SimProcess::start()
{
    m_process.setArguments(
        QStringList{QStringLiteral("--link"), m_linkPath, QStringLiteral("--log"), m_logPath}
        + m_options);
    m_process.start();
    const QDeadlineTimer deadline(kStartMs);
    while (!m_process.canReadLine()) {
        if (!m_process.waitForReadyRead(int(deadline.remainingTime()))) {
            qWarning("co2sim %s did not come up: %s %s", qPrintable(m_options.join(u' ')),
                     qPrintable(m_process.errorString()),
                     m_process.readAllStandardError().constData());
            return false;
        }
    }
    const QString ready = QString::fromLocal8Bit(m_process.readLine()).trimmed();
    if (ready != m_linkPath) {
        qWarning("co2sim printed \"%s\", not its link %s", qPrintable(ready),
                 qPrintable(m_linkPath));
        return false;
    }
    return true;
}

void SimProcess::stop()
{
    if (!isRunning())
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(kStopMs)) {
        qWarning("co2sim did not exit on SIGTERM");
        m_process.kill();
        m_process.waitForFinished(kStopMs);
    }
}

QStringList SimProcess::loggedRequests() const
{
    QFile log(m_logPath);
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
}
