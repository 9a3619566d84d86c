#include "file_size_limit.h"
#include "modbus/frame.h"
#include "record/csv_recorder.h"
#include "record/reply_reading.h"
#include "timers_due.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace record;

namespace {

const QDateTime kTime(QDate(2026, 12, 16), QTime(9, 15, 2, 125), QTimeZone(3600));

QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The reading of a reply to a read of count registers from start at station 1, function 3.
Reading readingOf(const QByteArray &reply, int start = 0, int count = 4)
{
    return readingOfReply(reply, modbus::makeFrame(1, 3, quint16(start), quint16(count)), kTime,
                          QStringLiteral("COM4"));
}

const QByteArray kHeader
    = "time,port,station,co2_ppm,temperature_c,humidity_rh,illuminance_lux,error\r\n";

} // namespace

// The recording: what a measurement reply gives as a reading, and the CSV file it goes
// into, line by line, up to a write that fails.
class tst_csv_recorder : public QObject
{
    Q_OBJECT

private slots:
    void readingsOfReplies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("count");
        QTest::addColumn<QByteArray>("line");
        const QByteArray t = "2026-12-16T09:15:02.125+01:00,COM4,1,";
        QTest::newRow("the worked example")
            << modbus::withCrc(QByteArray::fromHex("010308019A09C4177000 64")) << 0 << 4
            << t + "410,25.00,60.00,100,\r\n";
        // Register 1 is the temperature wherever it lies in the reply.
        QTest::newRow("start 1, count 3: by register meaning")
            << modbus::withCrc(QByteArray::fromHex("010306 09C4 1770 0064")) << 1 << 3
            << t + ",25.00,60.00,100,\r\n";
        QTest::newRow("start 3, count 2: illuminance, then a register that is no quantity")
            << modbus::withCrc(QByteArray::fromHex("010304 0064 0000")) << 3 << 2
            << t + ",,,100,\r\n";
        QTest::newRow("bad CRC") << QByteArray::fromHex("010308019A09C4177000649ADF") << 0 << 4
                                 << t + ",,,,crc\r\n";
        QTest::newRow("another station, CRC right")
            << modbus::withCrc(QByteArray::fromHex("020308019A09C4177000 64")) << 0 << 4
            << t + ",,,,malformed\r\n";
        QTest::newRow("another function, CRC right")
            << modbus::withCrc(QByteArray::fromHex("010408019A09C4177000 64")) << 0 << 4
            << t + ",,,,malformed\r\n";
        QTest::newRow("byte count short of the registers asked for, CRC right")
            << modbus::withCrc(QByteArray::fromHex("010306019A09C41770000064")) << 0 << 4
            << t + ",,,,malformed\r\n";
        QTest::newRow("longer than the answer, CRC right")
            << modbus::withCrc(QByteArray::fromHex("010308019A09C4177000 6400")) << 0 << 4
            << t + ",,,,malformed\r\n";
        QTest::newRow("short") << QByteArray::fromHex("010308019A09C41770") << 0 << 4
                               << t + ",,,,malformed\r\n";
    }
    void readingsOfReplies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, start);
        QFETCH(int, count);
        QFETCH(QByteArray, line);
        QCOMPARE(csvRow(readingRow(readingOf(reply, start, count))), line);
    }

    // A reply of another station is no reading of this one, but the window shows its
    // values by its own rule: they stay in the measurement.
    void malformedReplyKeepsItsValues()
    {
        const Reading r
            = readingOf(modbus::withCrc(QByteArray::fromHex("020308019A09C4177000 64")));
        QCOMPARE(r.error, modbus::ExchangeError{modbus::ExchangeError::Kind::Malformed});
        QCOMPARE(r.measurement.textOf(module::Quantity::Temperature), QStringLiteral("25.00"));
        QVERIFY(readingOf(QByteArray::fromHex("010308019A09C4177000649ADF")).measurement.isEmpty());
    }

    // The header and then a line per reading, byte for byte, each in the file as soon as
    // it is written.
    void writesLineByLine()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("co2.csv"));
        CsvRecorder recorder;
        QCOMPARE(recorder.start(path), std::nullopt);
        QVERIFY(recorder.isRecording());
        QCOMPARE(contentOf(path), kHeader);

        const Reading good
            = readingOf(modbus::withCrc(QByteArray::fromHex("010308019A09C4177000 64")));
        const Reading crc = readingOf(QByteArray::fromHex("010308019A09C4177000649ADF"));
        QCOMPARE(recorder.write(good), std::nullopt);
        QCOMPARE(contentOf(path),
                 kHeader + "2026-12-16T09:15:02.125+01:00,COM4,1,410,25.00,60.00,100,\r\n");
        QCOMPARE(recorder.write(crc), std::nullopt);
        QCOMPARE(contentOf(path),
                 kHeader
                     + "2026-12-16T09:15:02.125+01:00,COM4,1,410,25.00,60.00,100,\r\n"
                       "2026-12-16T09:15:02.125+01:00,COM4,1,,,,,crc\r\n");
        QCOMPARE(recorder.linesWritten(), 2);

        recorder.stop();
        QVERIFY(!recorder.isRecording());
        QCOMPARE(recorder.write(good), std::nullopt); // not recording: nothing written
        QCOMPARE(recorder.linesWritten(), 2);

        // Started again on the same file: a fresh recording.
        QCOMPARE(recorder.start(path), std::nullopt);
        QCOMPARE(contentOf(path), kHeader);
        QCOMPARE(recorder.linesWritten(), 0);
    }

    // Root may write anywhere, but not to a directory.
    void directoryInTheFilesPlace()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("co2.csv"));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("co2.csv")));
        CsvRecorder recorder;
        const auto error = recorder.start(path);
        QVERIFY(error);
        qInfo("reason: %s", qPrintable(*error));
        QVERIFY(!error->isEmpty());
        QVERIFY(!recorder.isRecording());
    }

#ifdef Q_OS_UNIX
    // The file may not grow past the header and a line and a half: the second line fails
    // half way, the recording stops with the reason, and the file ends with its last whole
    // line.
    void writeFailureStopsTheRecording()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("co2.csv"));
        const Reading good
            = readingOf(modbus::withCrc(QByteArray::fromHex("010308019A09C4177000 64")));
        const QByteArray line = csvRow(readingRow(good));
        CsvRecorder recorder;
        std::optional<QString> first, second, third;
        {
            FileSizeLimit limit(rlim_t(kHeader.size() + line.size() + line.size() / 2));
            QCOMPARE(recorder.start(path), std::nullopt);
            first = recorder.write(good);
            second = recorder.write(good);
            third = recorder.write(good);
        }
        QCOMPARE(first, std::nullopt);
        QVERIFY(second);
        qInfo("reason: %s", qPrintable(*second));
        QVERIFY(!second->isEmpty());
        QCOMPARE(third, std::nullopt); // stopped: no second failure
        QVERIFY(!recorder.isRecording());
        QCOMPARE(recorder.linesWritten(), 1);
        QCOMPARE(contentOf(path), kHeader + line);
    }
#endif

    // Written lines reach the disk a moment later, not only when the system gets round to
    // it: one sync shortly after a line, however many lines come meanwhile, none while no
    // line comes, and one at stop.
    void syncsShortlyAfterLinesAndAtStop()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("r.csv");
        CsvRecorder recorder;
        int syncs = 0;
        qint64 sizeAtSync = -1;
        recorder.setSyncer([&](QFile &file) {
            ++syncs;
            sizeAtSync = file.size();
        });
        const int delayMs = 100;
        recorder.setSyncDelay(delayMs);
        QVERIFY(!recorder.start(path));
        const QByteArray reply = modbus::withCrc(QByteArray::fromHex("010308019A09C4177000 64"));
        for (int i = 0; i < 3; ++i)
            QVERIFY(!recorder.write(readingOf(reply)));
        QCOMPARE(syncs, 0);
        QTRY_COMPARE(syncs, 1);
        QCOMPARE(sizeAtSync, contentOf(path).size()); // all three lines in it
        // Nothing new, no sync: one armed again would have come by twice the delay.
        QVERIFY(runTimersDueWithin(2 * delayMs));
        QCOMPARE(syncs, 1);
        QVERIFY(!recorder.write(readingOf(reply)));
        recorder.stop(); // at once, not a delay later
        QCOMPARE(syncs, 2);
        QVERIFY(runTimersDueWithin(2 * delayMs));
        QCOMPARE(syncs, 2);
    }
};

QTEST_MAIN(tst_csv_recorder)
#include "tst_csv_recorder.moc"
