#include "line/serial_line.h"
#include "modbus/frame.h"
#include "sim_process.h"

#include "co2_version.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// co2sim on its line, seen through a plain serial line: how replies come in time, the faults,
// the framing of what it receives, its link and its exit.
using modbus::withCrc;

class tst_sim_line : public QObject
{
    Q_OBJECT

    static QByteArray query() { return QByteArray::fromHex("0103000000044409"); }
    static QByteArray reply() { return QByteArray::fromHex("010308019A09C4177000649ADE"); }

    // co2sim with fixed measurements, and a port on it that gathers what arrives.
    struct Line
    {
        QTemporaryDir dir;
        SimProcess sim;
        std::unique_ptr<line::SerialLine> port;
        QByteArray received;

        explicit Line(const QStringList &options)
            : sim(dir.path(), QStringLiteral("ttyMODULE"),
                  QStringList{QStringLiteral("--fixed"), QStringLiteral("410,2500,6000,100")}
                      + options)
        {}

        bool open()
        {
            if (!sim.start())
                return false;
            port = std::make_unique<line::SerialLine>(sim.linkPath());
            QObject::connect(port.get(), &line::ByteLine::bytesArrived, port.get(),
                             [this] { received += port->readAll(); });
            return reopen();
        }
        bool reopen()
        {
            QSignalSpy opened(port.get(), &line::ByteLine::opened);
            port->open({19200, 0});
            return opened.wait(3000);
        }
    };

private slots:
    // The reply's bytes, and the least time they can take: a fault that is ignored makes
    // the reply too early, while a slow machine only makes it later.
    void replyInTime_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("atLeastMs");

        const QByteArray q = query();
        const QByteArray r = reply();
        QTest::newRow("at once") << QStringList{} << q << r << 0;
        QTest::newRow("150 ms late") << QStringList{"--delay", "150"} << q << r << 150;
        // At 1200 baud, 10 bits a character: the 8-byte request crossing the wire, 3.5
        // characters of silence, 13 bytes of reply: 204 ms.
        QTest::newRow("paced at 1200 baud") << QStringList{"--baud", "1200"} << q << r << 204;
        QTest::newRow("chunks of 4, 40 ms apart")
            << QStringList{"--split", "4:40"} << q << r << 120;
        QTest::newRow("chunks of 5 with the default gap")
            << QStringList{"--split", "5"} << q << r << 40;
        // 102 ms of line time at 2400 baud (request, silence, reply), two gaps of 20 ms,
        // 50 ms late.
        QTest::newRow("late, paced and split")
            << QStringList{"--delay", "50", "--baud", "2400", "--split", "5:20"} << q << r << 192;
        QTest::newRow("garbage first")
            << QStringList{"--garbage"} << q << QByteArray::fromHex("FF00A5") + r << 0;
        QTest::newRow("corrupted CRC") << QStringList{"--corrupt-crc"} << q
                                       << QByteArray::fromHex("010308019A09C41770006465DE") << 0;
        QTest::newRow("station 9 answers the address request")
            << QStringList{"--station", "9"} << QByteArray::fromHex("FA250200000199FE")
            << QByteArray::fromHex("FA250109E0A1") << 0;
    }
    void replyInTime()
    {
        QFETCH(QStringList, options);
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, bytes);
        QFETCH(int, atLeastMs);
        Line line(options);
        QVERIFY(line.open());
        QElapsedTimer clock;
        clock.start();
        line.port->write(request);
        QTRY_COMPARE(line.received, bytes);
        const qint64 took = clock.elapsed();
        qInfo("complete after %lld ms", took);
        QVERIFY2(took >= atLeastMs, qPrintable(QStringLiteral("%1 ms").arg(took)));
    }

    // Replies are counted from 1; every 2nd is not sent.
    void everySecondReplyDropped()
    {
        Line line({"--drop-every", "2"});
        QVERIFY(line.open());
        for (int n = 1; n <= 3; ++n) {
            line.port->write(query());
            QTRY_COMPARE(line.sim.loggedRequests().size(), n);
        }
        QTRY_COMPARE(line.received.size(), 2 * reply().size());
        QCOMPARE(line.received, reply() + reply());
    }

    // A fragment is ended by the silence after it and answered by nobody; two requests in
    // one write are two requests.
    void framing()
    {
        Line line({});
        QVERIFY(line.open());
        line.port->write(QByteArray::fromHex("0103"));
        QTRY_COMPARE(line.sim.loggedRequests(), QStringList{"01 03"});
        line.port->write(query() + QByteArray::fromHex("010300060001640B"));
        QTRY_COMPARE(line.received.size(), reply().size() + 7);
        QCOMPARE(line.received, reply() + QByteArray::fromHex("01030202BCB895"));
        QCOMPARE(line.sim.loggedRequests(),
                 (QStringList{"01 03", "01 03 00 00 00 04 44 09", "01 03 00 06 00 01 64 0B"}));
    }

    // A module set to one rate hears nothing at another: it answers only while the port is
    // set to its rate, 14400 (which has no B-constant) included.
    void onlyAtItsRate()
    {
        Line line({"--only-baud", "14400"});
        QVERIFY(line.open()); // at 19200
        line.port->write(query());
        QTRY_COMPARE(line.sim.loggedRequests().size(), 1);
        QVERIFY(line.port->setBaudRate(14400));
        line.port->write(query());
        QTRY_COMPARE(line.received, reply());
        QCOMPARE(line.sim.loggedRequests().size(), 2);
    }

    // Three modules on one bus: each answers its own station; to the address request all
    // answer at once, and what arrives is their answers ANDed, whose CRC is wrong.
    void severalStations()
    {
        Line line({"--station", "1,2,5"});
        QVERIFY(line.open());
        line.port->write(withCrc(QByteArray::fromHex("050300000001")));
        QTRY_COMPARE(line.received, withCrc(QByteArray::fromHex("050302019A")));
        line.received.clear();
        line.port->write(QByteArray::fromHex("FA2502000001"
                                            "99FE"));
        QTRY_COMPARE(line.received.size(), 6);
        QCOMPARE(line.received.first(4), QByteArray::fromHex("FA250100"));
        QVERIFY(!modbus::hasValidCrc(line.received, 6));
    }

    // The port closed and opened again: the module is still on the line.
    void portReopened()
    {
        Line line({});
        QVERIFY(line.open());
        line.port->close();
        QVERIFY(line.reopen());
        line.port->write(query());
        QTRY_COMPARE(line.received, reply());
    }

    // After the 2nd reply the line goes dead, co2sim exits and its link goes with it.
    void hangUp()
    {
        Line line({"--hangup-after", "2"});
        QVERIFY(line.open());
        QSignalSpy failed(line.port.get(), &line::ByteLine::failed);
        line.port->write(query());
        QTRY_COMPARE(line.received, reply());
        line.port->write(query());
        QTRY_COMPARE(line.received, reply() + reply());
        QTRY_COMPARE(line.sim.process().state(), QProcess::NotRunning);
        QCOMPARE(line.sim.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(line.sim.process().exitCode(), 0);
        QVERIFY(!QFileInfo(line.sim.linkPath()).isSymLink());
        QTRY_COMPARE(failed.count(), 1);
        QVERIFY(!line.port->isOpen());
    }

    // An old link is replaced; on SIGTERM co2sim exits normally and removes its link.
    void linkReplacedAndRemoved()
    {
        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("COM7"));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone")), link));
        SimProcess sim(dir.path(), QStringLiteral("COM7"));
        QVERIFY(sim.start());
        QVERIFY(QFile::symLinkTarget(link).startsWith(QLatin1String("/dev/pts/")));
        sim.stop();
        QCOMPARE(sim.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(sim.process().exitCode(), 0);
        QVERIFY(!QFileInfo(link).isSymLink());
    }

    // What co2sim refuses to start with, and its exit code.
    void refusals_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("station 0") << QStringList{"--station", "0"} << 2;
        QTest::newRow("station 256") << QStringList{"--station", "256"} << 2;
        QTest::newRow("station list with 0") << QStringList{"--station", "1,0"} << 2;
        QTest::newRow("falling station range") << QStringList{"--station", "5-1"} << 2;
        QTest::newRow("exception 0") << QStringList{"--exception", "0"} << 2;
        QTest::newRow("three fixed values") << QStringList{"--fixed", "1,2,3"} << 2;
        QTest::newRow("fixed value too big") << QStringList{"--fixed", "1,2,3,65536"} << 2;
        QTest::newRow("chunks of 0") << QStringList{"--split", "0"} << 2;
        QTest::newRow("gap not a number") << QStringList{"--split", "4:x"} << 2;
        QTest::newRow("baud 0") << QStringList{"--baud", "0"} << 2;
        QTest::newRow("drop every 0th") << QStringList{"--drop-every", "0"} << 2;
        QTest::newRow("unknown option") << QStringList{"--bogus"} << 1;
    }
    void refusals()
    {
        QFETCH(QStringList, options);
        QFETCH(int, exitCode);
        QTemporaryDir dir;
        QProcess sim;
        sim.start(SimProcess::program(), QStringList{"--link", dir.filePath("COM1")} + options);
        QVERIFY(sim.waitForFinished(20'000));
        QCOMPARE(sim.exitCode(), exitCode);
        QVERIFY(sim.readAllStandardOutput().isEmpty());
        QVERIFY(!sim.readAllStandardError().isEmpty());
        QVERIFY(!QFileInfo(dir.filePath("COM1")).isSymLink());
    }

    // --version names the build, as co2ctl's does, and starts nothing.
    void version()
    {
        QTemporaryDir dir;
        QProcess sim;
        sim.start(SimProcess::program(), {"--version", "--link", dir.filePath("COM1")});
        QVERIFY(sim.waitForFinished(20'000));
        QCOMPARE(sim.exitCode(), 0);
        QCOMPARE(sim.readAllStandardOutput(), QByteArray("co2sim " CO2_VERSION "\n"));
        QVERIFY(!QFileInfo(dir.filePath("COM1")).isSymLink());
    }

    // A file that is not a link is left alone.
    void fileInTheWay()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("COM2")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("settings");
        file.close();
        QProcess sim;
        sim.start(SimProcess::program(), QStringList{"--link", file.fileName()});
        QVERIFY(sim.waitForFinished(20'000));
        QCOMPARE(sim.exitCode(), 1);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("settings"));
    }
};

QTEST_GUILESS_MAIN(tst_sim_line)
#include "tst_sim_line.moc"
