#include "line/byte_line.h"
#include "line/read_wake.h"
#include "line/serial_line.h"

#include <QSerialPort>
#include <QSignalSpy>
#include <QTest>

#include <fcntl.h>
#include <stdlib.h>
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

        const QByteArray request = QByteArray::fromHex("010300000007040C");
        QCOMPARE(line->write(request), request.size());
        QByteArray atModule;
        QTRY_COMPARE((atModule += readMaster()), request);

        QSignalSpy arrived(line.get(), &line::ByteLine::bytesArrived);
        const QByteArray reply = QByteArray::fromHex("FF00FF");
        QCOMPARE(::write(m_master, reply.constData(), reply.size()), ssize_t(reply.size()));
        QTRY_COMPARE(line->bytesAvailable(), qint64(reply.size()));
        QVERIFY(arrived.count() > 0);
        QCOMPARE(line->readAll(), reply);
    }

    // The far end going away closes the line and says so once, rather than over and over.
    void aHangUpFailsOnce()
    {
        auto line = line::makeByteLine(m_device);
        QSignalSpy opened(line.get(), &line::ByteLine::opened);
        line->open({});
        QVERIFY(opened.wait());
        QSignalSpy failed(line.get(), &line::ByteLine::failed);
        cleanup();
        QTRY_COMPARE(failed.count(), 1);
        QVERIFY(!line->isOpen());
        QTest::qWait(100);
        QCOMPARE(failed.count(), 1);
    }

    void openFailures_data()
    {
        QTest::addColumn<bool>("missing");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no such device") << true << "no such device";
        QTest::newRow("held by another line") << false << "in use by another program";
    }

    void openFailures()
    {
        QFETCH(bool, missing);
        QFETCH(QString, reason);
        auto holder = line::makeByteLine(m_device);
        QSignalSpy held(holder.get(), &line::ByteLine::opened);
        holder->open({});
        QVERIFY(held.wait());

        auto line = line::makeByteLine(missing ? m_device + "-gone" : m_device);
        QSignalSpy failed(line.get(), &line::ByteLine::openFailed);
        QSignalSpy opened(line.get(), &line::ByteLine::opened);
        line->open({});
        QVERIFY(failed.wait());
        QVERIFY2(failed.at(0).at(0).toString().startsWith(reason),
                 qPrintable(failed.at(0).at(0).toString()));
        QCOMPARE(opened.count(), 0);
        QVERIFY(!line->isOpen());
    }

    // A close before the answer of an open came withdraws the answer.
    void closeWithdrawsThePendingAnswer()
    {
        auto line = line::makeByteLine(m_device);
        QSignalSpy opened(line.get(), &line::ByteLine::opened);
        QSignalSpy failed(line.get(), &line::ByteLine::openFailed);
        line->open({});
        line->close();
        QTest::qWait(50);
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

    // The terminal reports the port readable once the threshold's bytes wait, not at each one;
    // asking for what it has already changes nothing, and a closed port keeps what it had.
    void theReadWakeThreshold()
    {
        QSerialPort port(m_device);
        QCOMPARE(line::applyReadWakeThreshold(port, 5, 0), 0); // not open yet
        QVERIFY(port.open(QIODevice::ReadWrite));
        QCOMPARE(line::applyReadWakeThreshold(port, 5, 0), 5);
        termios settings{};
        QVERIFY(::tcgetattr(int(port.handle()), &settings) == 0);
        QCOMPARE(int(settings.c_cc[VMIN]), 5);
        QCOMPARE(int(settings.c_cc[VTIME]), 0);
        QCOMPARE(line::applyReadWakeThreshold(port, 300, 5), 255); // VMIN is one byte

        QCOMPARE(line::applyReadWakeThreshold(port, 5, 255), 5);
        QSignalSpy ready(&port, &QSerialPort::readyRead);
        QCOMPARE(::write(m_master, "\x01\x03\x08", 3), ssize_t(3));
        QVERIFY(!ready.wait(200));
        QCOMPARE(::write(m_master, "\x02\x2a", 2), ssize_t(2));
        QVERIFY(ready.wait());
        QCOMPARE(port.readAll(), QByteArray("\x01\x03\x08\x02\x2a", 5));
    }
};

QTEST_GUILESS_MAIN(tst_serial_line)
#include "tst_serial_line.moc"
