#include "line/serial_line.h"
#include "ports/port_access.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A pseudo-terminal whose slave side stands for a serial device.
struct Terminal
{
    int master = -1;
    QString path;

    Terminal()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0)
            path = QString::fromLocal8Bit(::ptsname(master));
    }
    ~Terminal()
    {
        if (master >= 0)
            ::close(master);
    }
};

// A lock file put in place by the test, removed again whatever the test's outcome.
struct PlacedLockFile
{
    QString path;
    PlacedLockFile(QString lockPath, const QByteArray &content)
        : path(std::move(lockPath))
    {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(content);
    }
    ~PlacedLockFile() { QFile::remove(path); }
};

// The number of a process that has ended.
qint64 endedProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// Opens a serial line on path, as the tool would: nothing when it does not open.
std::unique_ptr<line::ByteLine> openLine(const QString &path, QString *refusal = nullptr)
{
    auto l = std::make_unique<line::SerialLine>(path);
    QSignalSpy opened(l.get(), &line::ByteLine::opened);
    QSignalSpy failed(l.get(), &line::ByteLine::openFailed);
    l->open({});
    if (!opened.wait(2000)) {
        if (refusal && !failed.isEmpty())
            *refusal = failed.first().first().toString();
        return nullptr;
    }
    return l;
}

} // namespace

// Whether a serial device can be opened now, asked without opening it.
class tst_port_access : public QObject
{
    Q_OBJECT

private slots:
    void fromErrno_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<ports::PortAccess>("access");
        QTest::newRow("no error") << 0 << ports::PortAccess::Ok;
        QTest::newRow("ENOENT: no such file") << ENOENT << ports::PortAccess::Missing;
        QTest::newRow("ENOTDIR: a file on the way") << ENOTDIR << ports::PortAccess::Missing;
        QTest::newRow("ELOOP: links in a circle") << ELOOP << ports::PortAccess::Missing;
        QTest::newRow("ENXIO: adapter pulled, node left") << ENXIO << ports::PortAccess::Missing;
        QTest::newRow("ENODEV") << ENODEV << ports::PortAccess::Missing;
        QTest::newRow("EIO: ttyS without a UART") << EIO << ports::PortAccess::Missing;
        QTest::newRow("EACCES: not in the group") << EACCES << ports::PortAccess::NoPermission;
        QTest::newRow("EPERM") << EPERM << ports::PortAccess::NoPermission;
        QTest::newRow("EBUSY: held exclusively") << EBUSY << ports::PortAccess::InUse;
        QTest::newRow("EMFILE: another reason") << EMFILE << ports::PortAccess::Failed;
        QTest::newRow("EROFS: another reason") << EROFS << ports::PortAccess::Failed;
    }
    void fromErrno()
    {
        QFETCH(int, error);
        QFETCH(ports::PortAccess, access);
        QCOMPARE(ports::portAccessFromErrno(error), access);
    }

    void missing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("no file") << QStringLiteral("COM5");
        QTest::newRow("a link to nothing") << QStringLiteral("COM6");
        QTest::newRow("a file on the way") << QStringLiteral("comm.set/COM7");
    }
    void missing()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone")),
                            dir.filePath(QStringLiteral("COM6"))));
        QFile(dir.filePath(QStringLiteral("comm.set"))).open(QIODevice::WriteOnly);

        bool asked = false;
        ports::ListedPorts listed;
        const auto report
            = ports::checkPortAccess(dir.filePath(name), listed, [&](const QByteArray &) {
                  asked = true;
                  return 0;
              });
        QCOMPARE(report.access, ports::PortAccess::Missing);
        QVERIFY(!report.reason.isEmpty());
        QVERIFY2(!asked, "a missing device's permissions are not asked for");
    }

    void emptyPathIsMissing()
    {
        QCOMPARE(ports::checkPortAccess(QString()).access, ports::PortAccess::Missing);
    }

    // Root opens every file whatever its mode: the refusal is staged through the probe.
    void noPermission()
    {
        Terminal terminal;
        QVERIFY(!terminal.path.isEmpty());
        ports::ListedPorts listed;
        const auto report = ports::checkPortAccess(terminal.path, listed,
                                                   [](const QByteArray &) { return EACCES; });
        QCOMPARE(report.access, ports::PortAccess::NoPermission);
        QCOMPARE(report.reason, QString::fromLocal8Bit(std::strerror(EACCES)));
    }

    // A port another serial line holds, directly or through a COMn link: the lock file it
    // takes stops the tool's own open, for root as well; the check sees it, names the holder,
    // and sees the port free again once it is closed. The check itself takes no lock.
    void heldBySecondSerialPort_data()
    {
        QTest::addColumn<bool>("throughLink");
        QTest::newRow("the device") << false;
        QTest::newRow("a COMn link") << true;
    }
    void heldBySecondSerialPort()
    {
        QFETCH(bool, throughLink);
        Terminal terminal;
        QTemporaryDir dir;
        QString path = terminal.path;
        if (throughLink) {
            path = dir.filePath(QStringLiteral("COM4"));
            QVERIFY(QFile::link(terminal.path, path));
        }
        const QString lockFile = ports::serialPortLockFile(path);
        QVERIFY(!lockFile.isEmpty());

        QCOMPARE(ports::checkPortAccess(path).access, ports::PortAccess::Ok);
        QVERIFY2(!QFile::exists(lockFile), "the check leaves no lock behind");

        auto holder = openLine(path);
        QVERIFY(holder);
        QVERIFY2(QFile::exists(lockFile), "the line takes the lock the check looks at");
        QString refusal;
        QVERIFY(!openLine(path, &refusal));
        QVERIFY2(refusal.startsWith(QLatin1String("in use by another program (held by ")),
                 qPrintable(refusal));

        const auto report = ports::checkPortAccess(path);
        QCOMPARE(report.access, ports::PortAccess::InUse);
        QCOMPARE(report.holderPid, QCoreApplication::applicationPid());
        QCOMPARE(report.lockFile, lockFile);
        QVERIFY(report.reason.contains(lockFile));

        holder->close();
        QCOMPARE(ports::checkPortAccess(path).access, ports::PortAccess::Ok);
        QVERIFY2(!QFile::exists(lockFile), "the lock goes with the line");
    }

    // A lock left by a program that ended (a crash), or whose process number another program
    // has taken since, does not stop a serial line, which takes it over; one in another
    // program's format (a terminal program's) means the port is taken. The check and the line
    // agree on each.
    void lockFilesOfOthers_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<ports::PortAccess>("access");
        QTest::addColumn<qint64>("holderPid");
        const QByteArray host = QSysInfo::machineHostName().toLocal8Bit();
        const auto lock = [&](qint64 pid, const QByteArray &program) {
            return QByteArray::number(pid) + '\n' + program + '\n' + host + '\n';
        };
        const qint64 self = QCoreApplication::applicationPid();
        const QByteArray selfProgram
            = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toLocal8Bit();
        QTest::newRow("its writer has ended")
            << lock(endedProcess(), "co2tool") << ports::PortAccess::Ok << 0LL;
        QTest::newRow("its process number now another program's")
            << lock(::getppid(), "co2tool") << ports::PortAccess::Ok << 0LL;
        QTest::newRow("its writer runs")
            << lock(self, selfProgram) << ports::PortAccess::InUse << self;
        QTest::newRow("a terminal program's lock")
            << QByteArray("      4242 minicom ann\n") << ports::PortAccess::InUse << 0LL;
    }
    void lockFilesOfOthers()
    {
        QFETCH(QByteArray, content);
        QFETCH(ports::PortAccess, access);
        QFETCH(qint64, holderPid);
        Terminal terminal;
        const PlacedLockFile lock(ports::serialPortLockFile(terminal.path), content);
        QVERIFY(QFile::exists(lock.path));
        const auto report = ports::checkPortAccess(terminal.path);
        QCOMPARE(report.access, access);
        QCOMPARE(report.holderPid, holderPid);
        if (access == ports::PortAccess::InUse)
            QCOMPARE(report.lockFile, lock.path);
        QCOMPARE(openLine(terminal.path) != nullptr, access == ports::PortAccess::Ok);
    }
};

QTEST_MAIN(tst_port_access)
#include "tst_port_access.moc"
