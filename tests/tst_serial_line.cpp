#include "line/byte_line.h"
#include "line/serial_line.h"
#include "line/serial_lock.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

// A serial line against a pseudo-terminal whose master end the test holds: the module's side.
class tst_serial_line : public QObject
{
    Q_OBJECT

    int m_master = -1;
    QString m_device;

    QByteArray readMaster()
    {
        char buffer[64];
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        return n > 0 ? QByteArray(buffer, n) : QByteArray();
    }

    // The terminal's settings as the line left them: a pseudo-terminal's master reads its
    // slave's.
    termios slaveSettings() const
    {
        termios settings{};
        ::tcgetattr(m_master, &settings);
        return settings;
    }

    // Whether this process has the slave open, by any descriptor.
    bool slaveIsOpenHere() const
    {
        const QDir fds(QStringLiteral("/proc/self/fd"));
        for (const QFileInfo &fd : fds.entryInfoList(QDir::System | QDir::NoDotAndDotDot)) {
            if (fd.symLinkTarget() == m_device)
                return true;
        }
        return false;
    }

    // A rate with a B-constant shows as that; any other as BOTHER, the rate being a number
    // the kernel keeps beside it.
    void verifyRate(int baud) const
    {
        constexpr tcflag_t kOtherRate = 0010000; // BOTHER, of the kernel's termbits
        const termios t = slaveSettings();
        QCOMPARE(t.c_cflag & CBAUD, baud == 2400 ? tcflag_t(B2400) : kOtherRate);
    }

    std::unique_ptr<line::ByteLine> openedLine(int baud = 9600)
    {
        auto line = line::makeByteLine(m_device);
        QSignalSpy opened(line.get(), &line::ByteLine::opened);
        line->open({baud, 3000});
        if (!opened.wait())
            return nullptr;
        return line;
    }

private slots:
    void init()
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(m_master >= 0);
        QVERIFY(::grantpt(m_master) == 0 && ::unlockpt(m_master) == 0);
        m_device = QString::fromLocal8Bit(::ptsname(m_master));
    }

    void cleanup()
    {
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }

    void opensLaterAndCarriesBytesBothWays()
    {
        auto line = line::makeByteLine(m_device);
        QCOMPARE(line->describe(), m_device);
        QVERIFY(line->setsRate());
        QVERIFY(!line->carriesMbap());
        QSignalSpy opened(line.get(), &line::ByteLine::opened);
        line->open({19200, 3000});
        QCOMPARE(opened.count(), 0); // never from inside open()
        QVERIFY(opened.wait());
        QVERIFY(line->isOpen());

        // 8N1, raw, no flow control, at the rate; DTR and RTS are a real port's business.
        const termios t = slaveSettings();
        QCOMPARE(t.c_cflag & CSIZE, tcflag_t(CS8));
        QCOMPARE(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));
        QVERIFY(t.c_cflag & CLOCAL);
        QVERIFY(t.c_cflag & CREAD);
        QCOMPARE(t.c_lflag & (ICANON | ECHO | ISIG), tcflag_t(0));
        QCOMPARE(t.c_iflag & (IXON | IXOFF | ICRNL), tcflag_t(0));
        QCOMPARE(t.c_oflag & OPOST, tcflag_t(0));
        QCOMPARE(::cfgetospeed(&t), speed_t(B19200));

        const QByteArray request = QByteArray::fromHex("010300000007040C");
        QCOMPARE(line->write(request), request.size());
        QByteArray atModule;
        QTRY_COMPARE((atModule += readMaster()), request);

        QSignalSpy arrived(line.get(), &line::ByteLine::bytesArrived);
        const QByteArray reply = QByteArray::fromHex("FF00FF");
        QCOMPARE(::write(m_master, reply.constData(), reply.size()), ssize_t(reply.size()));
        QVERIFY(arrived.wait());
        QTRY_COMPARE(line->bytesAvailable(), qint64(reply.size()));
        QCOMPARE(line->readAll(), reply);
    }

    // The far end going away closes the line and says so once, rather than over and over:
    // the device is closed with the failure, so there is nothing left that could fail again.
    void aHangUpFailsOnce()
    {
        auto line = openedLine();
        QVERIFY(line);
        QVERIFY(slaveIsOpenHere());
        QSignalSpy failed(line.get(), &line::ByteLine::failed);
        cleanup();
        QVERIFY(failed.wait());
        QCOMPARE(failed.count(), 1);
        QVERIFY(!line->isOpen());
        QVERIFY(!slaveIsOpenHere());
        QVERIFY(!QFileInfo::exists(line::serialLockFile(m_device)));
    }

    // A rate with no B-constant (14400) is set as a number; a change reaches an open port.
    void anyRate()
    {
        auto line = openedLine(14400);
        QVERIFY(line);
        verifyRate(14400);
        QVERIFY(line->setBaudRate(2400));
        verifyRate(2400);
    }

    void openFailures_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no such device") << "-gone" << "no such device";
        QTest::newRow("held by another line")
            << "" << "in use by another program (held by tst_serial_line (process ";
        QTest::newRow("a file, no terminal") << "/dev/null" << "not a serial port (";
        // A COMn link or a /dev/serial/by-id/ name leads to the same device: one lock.
        QTest::newRow("held, reached through a link")
            << "link" << "in use by another program (held by tst_serial_line (process ";
    }

    void openFailures()
    {
        QFETCH(QString, path);
        QFETCH(QString, reason);
        auto holder = openedLine();
        QVERIFY(holder);

        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("COM4"));
        QVERIFY(QFile::link(m_device, link));
        auto line = line::makeByteLine(path == QLatin1String("link") ? link
                                       : path.startsWith('/')        ? path
                                                                     : m_device + path);
        QSignalSpy failed(line.get(), &line::ByteLine::openFailed);
        QSignalSpy opened(line.get(), &line::ByteLine::opened);
        line->open({});
        QVERIFY(failed.wait());
        QVERIFY2(failed.at(0).at(0).toString().startsWith(reason),
                 qPrintable(failed.at(0).at(0).toString()));
        QCOMPARE(opened.count(), 0);
        QVERIFY(!line->isOpen());
    }

    // What a COM port that does not open says on Windows, from CreateFile's error: the same
    // words as on Linux where there are some, and, for a port in use, that Windows does not
    // say by whom.
    void windowsOpenFailures_data()
    {
        QTest::addColumn<unsigned long>("error");
        QTest::addColumn<QString>("text");
        QTest::newRow("no such port (2)") << 2ul << "no such device";
        QTest::newRow("an adapter pulled (55)") << 55ul << "no such device";
        QTest::newRow("another program has it (5)")
            << 5ul << "in use by another program (Windows does not say which program; WORDS)";
        QTest::newRow("Wine's sharing violation (32)")
            << 32ul << "in use by another program (Windows does not say which program; WORDS)";
        QTest::newRow("anything else (31)") << 31ul << "WORDS";
    }
    void windowsOpenFailures()
    {
        QFETCH(unsigned long, error);
        QFETCH(QString, text);
        QCOMPARE(line::serialOpenFailureText(line::windowsOpenFailure(error, QStringLiteral("WORDS"))),
                 text);
    }

    // A close before the answer of an open came withdraws the answer. A second line's answer,
    // which comes after the first's would have, marks the end of the wait.
    void closeWithdrawsThePendingAnswer()
    {
        auto line = line::makeByteLine(m_device);
        QSignalSpy opened(line.get(), &line::ByteLine::opened);
        QSignalSpy failed(line.get(), &line::ByteLine::openFailed);
        line->open({});
        line->close();
        auto marker = line::makeByteLine(m_device);
        QSignalSpy markerOpened(marker.get(), &line::ByteLine::opened);
        marker->open({});
        QVERIFY(markerOpened.wait());
        QCOMPARE(opened.count() + failed.count(), 0);
    }

    void anAddressThatIsNoneFailsToOpen()
    {
        auto line = line::makeByteLine(QStringLiteral("udp://192.0.2.1:5"));
        QSignalSpy failed(line.get(), &line::ByteLine::openFailed);
        line->open({});
        QVERIFY(failed.wait());
        QVERIFY(failed.at(0).at(0).toString().contains(QLatin1String("rtu+tcp://HOST:PORT")));
    }

    // The terminal is given the read wake threshold (VMIN, with VTIME 0): it reports the port
    // readable once that many bytes wait, not at each one. VMIN is one byte.
    void theReadWakeThreshold()
    {
        auto line = openedLine();
        QVERIFY(line);
        QCOMPARE(int(slaveSettings().c_cc[VMIN]), 0);
        line->setReadWakeThreshold(5);
        QCOMPARE(int(slaveSettings().c_cc[VMIN]), 5);
        QCOMPARE(int(slaveSettings().c_cc[VTIME]), 0);
        line->setReadWakeThreshold(300);
        QCOMPARE(int(slaveSettings().c_cc[VMIN]), 255);

        // Three bytes of a reply wait unread when the threshold is set: they count towards it.
        // Counted again, the reader would wait for three bytes that never come.
        QSignalSpy arrived(line.get(), &line::ByteLine::bytesArrived);
        QCOMPARE(::write(m_master, "\x01\x03\x08", 3), ssize_t(3));
        QTRY_COMPARE(line->bytesAvailable(), qint64(3));
        line->setReadWakeThreshold(5);
        QCOMPARE(int(slaveSettings().c_cc[VMIN]), 5);
        QCOMPARE(::write(m_master, "\x02\x2a", 2), ssize_t(2));
        QVERIFY(arrived.wait());
        QCOMPARE(line->readAll(), QByteArray("\x01\x03\x08\x02\x2a", 5));
    }

};

QTEST_GUILESS_MAIN(tst_serial_line)
#include "tst_serial_line.moc"
