#include "pty_line.h"

#include "line_rate.h"

#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace sim {

namespace {

QString systemError(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                        QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

PtyLine::PtyLine(QObject *parent)
    : QObject(parent)
{}

PtyLine::~PtyLine()
{
    hangUp();
}

bool PtyLine::open(QString *error)
{
    // Close-on-exec: a program started from here (a test's co2ctl) must not hold the terminal
    // too, or a hang-up would not reach the program on the other side.
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0) {
        *error = systemError("posix_openpt");
        return false;
    }
    const char *name = nullptr;
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0 || !(name = ::ptsname(m_master))) {
        *error = systemError("grantpt/unlockpt/ptsname");
        hangUp();
        return false;
    }
    m_terminal = QString::fromLocal8Bit(name);
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios settings{};
    if (m_slave < 0 || ::tcgetattr(m_slave, &settings) != 0) {
        *error = systemError("opening the terminal");
        hangUp();
        return false;
    }
    ::cfmakeraw(&settings);
    ::tcsetattr(m_slave, TCSANOW, &settings);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);

    m_notifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &PtyLine::onReadable);
    return true;
}

bool PtyLine::linkAs(const QString &path, QString *error)
{
    const QFileInfo existing(path);
    if (existing.exists() && !existing.isSymLink()) {
        *error = QStringLiteral("%1 exists and is not a link").arg(path);
        return false;
    }
    // The folder may not exist yet: an installed tool's settings folder is made by its first
    // "保存设置", and a link is wanted there before that.
    const QString folder = existing.absolutePath();
    std::error_code failure;
    std::filesystem::create_directories(QFile::encodeName(folder).toStdString(), failure);
    if (failure) {
        *error = QStringLiteral("making the folder %1: %2")
                     .arg(folder, QString::fromLocal8Bit(failure.message()));
        return false;
    }
    // Made under a temporary name and renamed over the old link: the path never goes
    // missing, and never points to a half-made link.
    const QByteArray target = QFile::encodeName(m_terminal);
    const QByteArray finalName = QFile::encodeName(path);
    const QByteArray tempName = finalName + ".co2sim-" + QByteArray::number(::getpid());
    ::unlink(tempName.constData());
    if (::symlink(target.constData(), tempName.constData()) != 0
        || ::rename(tempName.constData(), finalName.constData()) != 0) {
        *error = systemError("making the link");
        ::unlink(tempName.constData());
        return false;
    }
    m_link = path;
    return true;
}

QByteArray PtyLine::readPending()
{
    QByteArray bytes;
    if (m_master < 0)
        return bytes;
    char buffer[256];
    for (;;) {
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && m_notifier) {
            // Not expected while the slave descriptor is held; never spin on it.
            qWarning("co2sim: %s", qPrintable(systemError("reading the line")));
            m_notifier->setEnabled(false);
        }
        return bytes;
    }
}

void PtyLine::onReadable()
{
    const QByteArray bytes = readPending();
    if (!bytes.isEmpty())
        emit bytesArrived(bytes);
}

void PtyLine::write(QByteArrayView bytes)
{
    while (m_master >= 0 && !bytes.isEmpty()) {
        const ssize_t n = ::write(m_master, bytes.data(), size_t(bytes.size()));
        if (n > 0)
            bytes = bytes.sliced(n);
        else if (!(n < 0 && errno == EINTR))
            return;
    }
}

qsizetype PtyLine::unreadByPeer() const
{
    if (m_slave < 0)
        return 0;
    // What the master writes reaches the terminal's input queue through a kernel work item
    // that can run milliseconds later on a busy machine, and TIOCINQ counts only that queue.
    // Polling the terminal waits for the hand-over, so bytes just written count as unread.
    pollfd terminal{m_slave, POLLIN, 0};
    ::poll(&terminal, 1, 0);
    int waiting = 0;
    if (::ioctl(m_slave, TIOCINQ, &waiting) != 0)
        return 0;
    return waiting;
}

int PtyLine::baudRate() const
{
    return terminalBaudRate(m_slave);
}

void PtyLine::hangUp()
{
    delete m_notifier;
    m_notifier = nullptr;
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
    m_master = m_slave = -1;
    removeLink();
}

// Only our own link: if someone has pointed the path elsewhere meanwhile, it is theirs.
void PtyLine::removeLink()
{
    if (m_link.isEmpty())
        return;
    if (QFileInfo(m_link).isSymLink() && QFile::symLinkTarget(m_link) == m_terminal)
        QFile::remove(m_link);
    m_link.clear();
}

} // namespace sim
