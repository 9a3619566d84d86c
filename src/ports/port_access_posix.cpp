// Whether a device can be opened, on Linux: the node, access(2), the lock file.

#include "port_access.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>

#include <algorithm>
#include <cerrno>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ports {

namespace {

// Whether the program that wrote a lock file still runs, as QLockFile judges it: its process
// exists (EPERM: as another user) and, where its program can be seen, is the program the lock
// names; a process number taken over by another program holds no lock.
bool writerRuns(qint64 pid, const QString &program)
{
    if (pid <= 0 || (::kill(pid_t(pid), 0) != 0 && errno != EPERM))
        return false;
    const QString running = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    return running.isEmpty() || QFileInfo(running).fileName() == program;
}

// What the lock file a serial line would meet says: nothing when there is none, or when its
// writer on this machine has ended (the line then takes the stale lock over).
std::optional<PortAccessReport> lockHolder(const QString &devicePath)
{
    const QString lockFile = serialPortLockFile(devicePath);
    if (lockFile.isEmpty()) {
        return PortAccessReport{PortAccess::Failed,
                                QStringLiteral("no folder for serial port lock files is writable"),
                                0,
                                {},
                                {}};
    }
    if (!QFileInfo::exists(lockFile))
        return std::nullopt;

    PortAccessReport report{PortAccess::InUse, {}, 0, {}, lockFile};
    qint64 pid = 0;
    QString host;
    QString program;
    if (QLockFile(lockFile).getLockInfo(&pid, &host, &program)) {
        const bool here = host.isEmpty() || host == QSysInfo::machineHostName();
        if (here && !writerRuns(pid, program))
            return std::nullopt;
        report.holderPid = pid;
        report.holderName = program;
        report.reason = QStringLiteral("held by %1 (process %2), lock file %3")
                            .arg(program.isEmpty() ? QStringLiteral("a program") : program)
                            .arg(pid)
                            .arg(lockFile);
    } else {
        // A lock file in another program's format (a terminal program's): the port is taken.
        report.reason = QStringLiteral("lock file %1").arg(lockFile);
    }
    return report;
}

} // namespace

int systemAccessProbe(const QByteArray &path)
{
    return ::access(path.constData(), R_OK | W_OK) == 0 ? 0 : errno;
}

PortAccessReport checkPortAccess(const QString &devicePath, ListedPorts &listed,
                                 const AccessProbe &probe)
{
    if (devicePath.isEmpty())
        return refusedAccess(ENOENT);
    const QByteArray path = QFile::encodeName(devicePath);
    struct stat status
    {};
    if (::stat(path.constData(), &status) != 0)
        return refusedAccess(errno);

    // /dev/ttyS0-3 exist as device nodes on most PCs with or without a UART behind them; the
    // system lists only those that have one (and opening the others fails with EIO).
    const QString target = QFileInfo(devicePath).canonicalFilePath();
    if (target.startsWith(QLatin1String("/dev/ttyS"))) {
        const auto &ports = listed.ports();
        const bool listedHere
            = std::any_of(ports.begin(), ports.end(),
                          [&](const SerialPortInfo &p) { return p.systemLocation == target; });
        if (!listedHere)
            return refusedAccess(EIO);
    }

    if (const int error = probe(path))
        return refusedAccess(error);
    if (auto held = lockHolder(devicePath))
        return *held;
    return {PortAccess::Ok, {}, 0, {}, {}};
}

} // namespace ports
