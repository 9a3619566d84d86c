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
    QStringList arguments{QStringLiteral("--link"), m_linkPath, QStringLiteral("--log"), m_logPath};
    for (const QString &address : m_listen)
        arguments << QStringLiteral("--listen") << address;
    m_process.setArguments(arguments + m_options);
    m_process.start();
    m_listening.clear();
    const QDeadlineTimer deadline(kStartMs);
    // The terminal's path, then a line for each listener.
    QStringList lines;
    while (lines.size() < 1 + m_listen.size()) {
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(int(deadline.remainingTime()))) {
                qWarning("co2sim %s did not come up: %s %s", qPrintable(arguments.join(u' ')),
                         qPrintable(m_process.errorString()),
                         m_process.readAllStandardError().constData());
                return false;
            }
        }
        lines.append(QString::fromLocal8Bit(m_process.readLine()).trimmed());
    }
    if (lines.first() != m_linkPath) {
        qWarning("co2sim printed \"%s\", not its link %s", qPrintable(lines.first()),
                 qPrintable(m_linkPath));
        return false;
    }
    m_listening = lines.mid(1);
    return true;
}

quint16 SimProcess::listenPort(int i) const
{
    const QString address = listenAddress(i);
    return quint16(address.mid(address.lastIndexOf(u':') + 1).toUInt());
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
