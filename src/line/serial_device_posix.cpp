// A serial port on Linux: a terminal device in raw mode, read when a QSocketNotifier reports
// it readable.

#include "serial_device.h"

#include "serial_lock.h"
#include "serial_rate_linux.h"

#include <QFile>
#include <QLockFile>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace line {

namespace {

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

SerialOpenFailure::Kind failureKindOf(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENXIO: // the node is there, the device behind it is not (an adapter pulled)
    case ENODEV:
    case EIO: // a /dev/ttyS node without a UART
        return SerialOpenFailure::Kind::Missing;
    case EACCES:
    case EPERM:
        return SerialOpenFailure::Kind::NoPermission;
    case EBUSY: // held for its sole use (TIOCEXCL) by another program
        return SerialOpenFailure::Kind::InUse;
    default:
        return SerialOpenFailure::Kind::Other;
    }
}

// Who holds a lock file, as its writer put it.
QString lockHolderText(QLockFile &lock, const QString &path)
{
    qint64 pid = 0;
    QString host;
    QString program;
    if (!lock.getLockInfo(&pid, &host, &program))
        return QStringLiteral("lock file %1").arg(path);
    return QStringLiteral("held by %1 (process %2), lock file %3")
        .arg(program.isEmpty() ? QStringLiteral("a program") : program)
        .arg(pid)
        .arg(path);
}

// Returns the B constant of a standard rate. A rate set this way reads back the same through
// every interface; other rates are set through termios2 (serial_rate_linux.h).
std::optional<speed_t> standardRate(int baud)
{
    static const std::pair<int, speed_t> rates[] = {
        {1200, B1200},     {2400, B2400},     {4800, B4800},     {9600, B9600},
        {19200, B19200},   {38400, B38400},   {57600, B57600},   {115200, B115200},
        {230400, B230400}, {460800, B460800}, {921600, B921600},
    };
    for (const auto &[rate, constant] : rates) {
        if (rate == baud)
            return constant;
    }
    return std::nullopt;
}

// Sets the terminal's rate, keeping every other setting as it is.
bool setRate(int fd, int baud)
{
    const auto constant = standardRate(baud);
    if (!constant)
        return setTerminalRate(fd, baud);
    termios settings{};
    return ::tcgetattr(fd, &settings) == 0 && ::cfsetspeed(&settings, *constant) == 0
           && ::tcsetattr(fd, TCSANOW, &settings) == 0;
}

// Returns whether the terminal has hung up; tells what a read of 0 bytes after a wake means.
bool hungUp(int fd)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

class PosixSerialDevice final : public SerialDevice
{
public:
    PosixSerialDevice(int fd, termios restore, std::unique_ptr<QLockFile> lock, Events events,
                      QObject *context)
        : m_fd(fd)
        , m_context(context)
        , m_restore(restore)
        , m_lock(std::move(lock))
        , m_events(std::move(events))
        , m_reader(fd, QSocketNotifier::Read, context)
        , m_writer(fd, QSocketNotifier::Write, context)
    {
        m_writer.setEnabled(false);
        QObject::connect(&m_reader, &QSocketNotifier::activated, context, [this] { readMore(); });
        QObject::connect(&m_writer, &QSocketNotifier::activated, context, [this] { writeMore(); });
    }

    ~PosixSerialDevice() override
    {
        m_alive.reset();
        release();
    }

    bool setBaudRate(int baud) override { return m_fd >= 0 && setRate(m_fd, baud); }

    // -1 when the device fails during the write: the failure is reported later, from the
    // event loop.
    qint64 write(const QByteArray &bytes) override
    {
        if (m_fd < 0)
            return -1;
        m_pending += bytes;
        writeMore();
        return m_fd < 0 ? -1 : bytes.size();
    }

    // Bytes below the wake threshold are still in the terminal. They are read here as well,
    // so the caller gets everything that has arrived.
    QByteArray readAll() override
    {
        if (m_fd >= 0 && waitingInTheTerminal() > 0)
            drain();
        return std::exchange(m_input, {});
    }
    qint64 bytesAvailable() const override { return m_input.size() + waitingInTheTerminal(); }

    void discardInput() override
    {
        m_input.clear();
        if (m_fd >= 0)
            ::tcflush(m_fd, TCIFLUSH);
    }

    // Sets VMIN to n (and VTIME to 0): the driver reports the terminal readable only once n
    // bytes wait in it, however they arrive. Reads stay non-blocking, and a hang-up is still
    // reported at once. The driver already counts the bytes waiting in the terminal, so only
    // m_input is subtracted: a byte that arrived since the caller last looked is counted once,
    // not twice (counted twice, the reader would wait for a byte that never comes).
    void setReadWakeThreshold(int bytes) override
    {
        const int wanted = std::clamp(bytes - int(m_input.size()), 1, 255);
        if (m_fd < 0 || wanted == m_wakeThreshold)
            return;
        termios settings{};
        if (::tcgetattr(m_fd, &settings) != 0)
            return;
        settings.c_cc[VMIN] = cc_t(wanted);
        settings.c_cc[VTIME] = 0;
        if (::tcsetattr(m_fd, TCSANOW, &settings) == 0)
            m_wakeThreshold = wanted;
    }

private:
    qint64 waitingInTheTerminal() const
    {
        int waiting = 0;
        return m_fd >= 0 && ::ioctl(m_fd, FIONREAD, &waiting) == 0 ? waiting : 0;
    }

    void readMore()
    {
        const qsizetype before = m_input.size();
        if (!drain())
            return; // failed: nothing is left to report
        if (m_input.size() > before) {
            if (const auto arrived = m_events.bytesArrived)
                arrived(); // last: it may close and delete this device
        }
    }

    // Reads all that the terminal holds. Returns false if the device failed (and reported it).
    bool drain()
    {
        for (;;) {
            char buffer[512];
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n > 0) {
                m_input.append(buffer, n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            // A read of 0 bytes is a hang-up only if the terminal reports one: with VMIN at 0,
            // a wake also reads 0 bytes when the input was discarded in the meantime.
            if (n == 0 && !hungUp(m_fd))
                break;
            fail(n == 0 ? QStringLiteral("the device hung up") : systemText(errno));
            return false;
        }
        return true;
    }

    void writeMore()
    {
        while (!m_pending.isEmpty()) {
            const ssize_t n = ::write(m_fd, m_pending.constData(), size_t(m_pending.size()));
            if (n > 0) {
                m_pending.remove(0, n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            fail(systemText(n < 0 ? errno : EIO));
            return;
        }
        m_writer.setEnabled(!m_pending.isEmpty());
    }

    // The device closes at the first failure: a terminal whose far end is gone stays
    // readable, and reading it again would spin a core. The failure is reported once, by a
    // queued call. fail() may run inside the caller's write() or readAll(), and the callback
    // may delete this device and end the caller's exchange. The queued call checks that the
    // device still exists.
    void fail(const QString &reason)
    {
        release();
        QTimer::singleShot(0, m_context, [alive = std::weak_ptr<bool>(m_alive), this, reason] {
            if (!alive.lock())
                return;
            if (const auto failed = m_events.failed)
                failed(reason); // last: it may delete this device
        });
    }

    void release()
    {
        if (m_fd < 0)
            return;
        m_reader.setEnabled(false);
        m_writer.setEnabled(false);
        ::tcsetattr(m_fd, TCSANOW, &m_restore); // the settings the port had before we opened it
        ::ioctl(m_fd, TIOCNXCL);
        ::close(m_fd);
        m_fd = -1;
        m_lock.reset();
        m_input.clear();
        m_pending.clear();
    }

    int m_fd;
    QObject *m_context;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true); // reset by the destructor
    termios m_restore;
    std::unique_ptr<QLockFile> m_lock;
    Events m_events;
    QSocketNotifier m_reader;
    QSocketNotifier m_writer;
    QByteArray m_input;
    QByteArray m_pending;
    int m_wakeThreshold = 0; // 0: VMIN still as set at open (0)
};

} // namespace

std::unique_ptr<SerialDevice> openSerialDevice(const QString &device, int baud,
                                               SerialDevice::Events events, QObject *context,
                                               SerialOpenFailure *failure)
{
    const auto refuse = [&](SerialOpenFailure::Kind kind, const QString &detail) {
        if (failure)
            *failure = {kind, detail};
        return nullptr;
    };

    const QString lockPath = serialLockFile(device);
    if (lockPath.isEmpty())
        return refuse(SerialOpenFailure::Kind::Other,
                      QStringLiteral("no folder for serial port lock files is writable"));
    auto lock = std::make_unique<QLockFile>(lockPath);
    // Take over a lock only when its writer has ended, never because of its age: a terminal
    // program's lock in another format may be old and still held.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        if (lock->error() == QLockFile::LockFailedError)
            return refuse(SerialOpenFailure::Kind::InUse, lockHolderText(*lock, lockPath));
        return refuse(SerialOpenFailure::Kind::Other,
                      QStringLiteral("cannot write the lock file %1").arg(lockPath));
    }

    const int fd = ::open(QFile::encodeName(device).constData(),
                          O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        return refuse(failureKindOf(error), systemText(error));
    }
    termios original{};
    if (::tcgetattr(fd, &original) != 0) {
        const int error = errno;
        ::close(fd);
        return refuse(SerialOpenFailure::Kind::Other,
                      QStringLiteral("not a serial port (%1)").arg(systemText(error)));
    }
    // Exclusive mode: other programs (except root's) cannot open the port while we hold it.
    ::ioctl(fd, TIOCEXCL);

    termios raw = original;
    ::cfmakeraw(&raw);
    raw.c_cflag &= ~tcflag_t(CSIZE | PARENB | CSTOPB | CRTSCTS);
    raw.c_cflag |= CS8 | CLOCAL | CREAD;
    raw.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY | INPCK);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &raw) != 0 || !setRate(fd, baud)) {
        const int error = errno;
        ::tcsetattr(fd, TCSANOW, &original);
        ::close(fd);
        return refuse(SerialOpenFailure::Kind::Other,
                      QStringLiteral("the port refuses %1 baud, 8N1 (%2)")
                          .arg(baud)
                          .arg(systemText(error)));
    }
    // Turn DTR and RTS on, as expected of a port opened for a bus (some adapters power their
    // RS-485 driver from them). A pseudo-terminal has neither and the call fails, which is fine.
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd, TIOCMBIS, &lines);

    return std::make_unique<PosixSerialDevice>(fd, original, std::move(lock), std::move(events),
                                               context);
}

} // namespace line
