/*
 * Puts a real ser2net between a test's device and two loopback ports. start() picks the ports,
 * rewrites the example configuration for them, launches the server and polls the kernel's socket
 * table until both ports listen. After a false return the ports may be set although nothing serves
 * them, so they are to be used only after true. stop() also runs from the destructor, and does
 * nothing when no server runs.
 */
#include "ser2net_process.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QThread>

#include <csignal>
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

namespace {

quint16 freeLoopbackPort()
{
    // listen() without a port lets the system choose a free one; the probe closes on return, which
    // frees it for ser2net. 0 means that listening failed.
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost) ? probe.serverPort() : 0;
}

// Whether something listens on 127.0.0.1:port, from the system's table of sockets: asking
// by connecting would make ser2net open the device for a moment.
bool listening(quint16 port)
{
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    // The table shows address and port in hexadecimal, the address bytes reversed on a
    // little-endian machine: port 4001 is looked for as "0100007F:0FA1".
    const QByteArray local
        = QByteArray("0100007F:") + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray &row : table.readAll().split('\n')) {
        const QList<QByteArray> fields = row.simplified().split(' ');
        // Field 1 is the local address and field 3 the state, 0A for a listening socket; the size
        // check passes over the empty piece after the last line feed.
        if (fields.size() > 3 && fields[1] == local && fields[3] == "0A")
            return true;
    }
    return false;
}

} // namespace

Ser2netProcess::Ser2netProcess(const QString &dir, const QString &device, int baud)
    : m_dir(dir)
    , m_device(device)
    , m_baud(baud)
{
    m_process.setProgram(QStringLiteral("ser2net"));
    // Merged, so that the warning in start() can show what the server wrote to either stream.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
#ifdef Q_OS_LINUX
    // A test killed by a time-out must not leave a server behind.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
}

Ser2netProcess::~Ser2netProcess()
{
    stop();
}

bool Ser2netProcess::start()
{
    m_rfc2217Port = freeLoopbackPort();
    m_rawPort = freeLoopbackPort();
    // The documented example as it stands, on this test's device, rate and loopback ports: a
    // configuration a user copies is one the tests have run.
    QFile example(QStringLiteral(CO2_SER2NET_EXAMPLE));
    if (!example.open(QIODevice::ReadOnly)) {
        qWarning("the ser2net example %s: %s", CO2_SER2NET_EXAMPLE,
                 qPrintable(example.errorString()));
        return false;
    }
    QString text = QString::fromUtf8(example.readAll());
    const QList<std::pair<QString, QString>> ours{
        {QStringLiteral("/dev/ttyUSB0,9600n81"),
         QStringLiteral("%1,%2n81").arg(m_device).arg(m_baud)},
        {QStringLiteral("telnet(rfc2217),tcp,4002"),
         QStringLiteral("telnet(rfc2217),tcp,127.0.0.1,%1").arg(m_rfc2217Port)},
        {QStringLiteral("accepter: tcp,4001"),
         QStringLiteral("accepter: tcp,127.0.0.1,%1").arg(m_rawPort)},
    };
    for (const auto &[theirs, mine] : ours) {
        // Checked before each replacement: a text that had changed in the example would otherwise
        // stay, and the server would run on the example's own device or ports. For /dev/pts/3 at
        // 19200 the first pair gives "/dev/pts/3,19200n81".
        if (!text.contains(theirs)) {
            qWarning("the ser2net example no longer holds \"%s\"", qPrintable(theirs));
            return false;
        }
        text.replace(theirs, mine);
    }
    const QString config = QDir(m_dir).filePath(QStringLiteral("ser2net.yaml"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text.toUtf8());
    // Closed before the launch, so the whole configuration is on disk when ser2net reads it.
    file.close();
    // -n keeps ser2net in the foreground, so m_process is the server itself and its state and
    // signals apply to it; the process ID file goes to the test's folder.
    m_process.setArguments({QStringLiteral("-n"), QStringLiteral("-c"), config,
                            QStringLiteral("-P"),
                            QDir(m_dir).filePath(QStringLiteral("ser2net.pid"))});
    m_process.start();
    if (!m_process.waitForStarted()) {
        qWarning("ser2net did not start: %s", qPrintable(m_process.errorString()));
        return false;
    }
    const QDeadlineTimer deadline(20'000);
    while (!(listening(m_rfc2217Port) && listening(m_rawPort))) {
        // A server that exits early, over a bad configuration for instance, ends the wait at once
        // instead of after 20 seconds.
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning) {
            qWarning("ser2net did not come up: %s", m_process.readAll().constData());
            return false;
        }
        QThread::msleep(20); // nothing to wait on: the kernel's table is polled
    }
    return true;
}

void Ser2netProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // A polite request first, with 10 seconds to comply, then a kill; the last wait collects the
    // killed process.
    m_process.terminate();
    if (!m_process.waitForFinished(10'000))
        m_process.kill();
    m_process.waitForFinished();
}
