/*
 * Runs mbpoll as a child process against a freshly started simulator and judges it by its exit
 * code and printed text. Every row starts a simulator of its own in a temporary directory, so a
 * value written in one row cannot reach another. initTestCase() has to find the program first,
 * since mbpoll() starts whatever path it stored. The write test also compares the simulator's
 * request log with a frame built by the project's own code.
 */
#include "modbus/frame.h"
#include "sim_process.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// co2sim checked against a Modbus master that is not ours: mbpoll (libmodbus) reads,
// writes and gets the exceptions a real module gives.
class tst_sim_mbpoll : public QObject
{
    Q_OBJECT

    QString m_mbpoll;

    // One mbpoll exchange, RTU at 19200 8N1; its output, both channels. Values to write
    // follow the device.
    QString mbpoll(const QString &device, const QStringList &arguments, int *exitCode,
                   const QStringList &values = {})
    {
        QProcess p;
        // Error texts such as a time-out may come on the error channel; merged, they can be looked
        // for in the same string as the register lines.
        p.setProcessChannelMode(QProcess::MergedChannels);
        // -1 asks for a single poll; without it mbpoll repeats the read until it is stopped and
        // the wait below would run out. The device has to come after the options, and anything
        // after it is taken as a value to write.
        p.start(m_mbpoll,
                QStringList{QStringLiteral("-m"), QStringLiteral("rtu"), QStringLiteral("-b"),
                            QStringLiteral("19200"), QStringLiteral("-P"), QStringLiteral("none"),
                            QStringLiteral("-1")}
                    + arguments + QStringList{device} + values);
        if (!p.waitForFinished(30'000))
            qWarning("mbpoll did not finish");
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        return QString::fromLocal8Bit(p.readAll());
    }

private slots:
    void initTestCase()
    {
        m_mbpoll = QStandardPaths::findExecutable(QStringLiteral("mbpoll"));
        // A skip in initTestCase() skips all the tests of the class, so a machine without mbpoll
        // reports no failures.
        if (m_mbpoll.isEmpty())
            QSKIP("mbpoll is not installed (Debian package mbpoll)");
    }

    // mbpoll prints each register as "[reference]: <tab>value"; -0 makes references
    // 0-based like the module's register numbers.
    void reads_data()
    {
        QTest::addColumn<QStringList>("simOptions");
        QTest::addColumn<QStringList>("mbpollOptions");
        QTest::addColumn<QStringList>("lines");

        // The four values fill registers 0 to 3 in this order.
        const QStringList fixed{"--fixed", "410,2500,6000,100"};
        QTest::newRow("registers 0-3, function 3")
            << fixed << QStringList{"-a", "1", "-t", "4", "-0", "-r", "0", "-c", "4"}
            << QStringList{"[0]: \t410", "[1]: \t2500", "[2]: \t6000", "[3]: \t100"};
        // mbpoll's type 3 means input registers, read with function 4, and type 4 means holding
        // registers, read with function 3. Both must show the same values.
        QTest::newRow("registers 0-3, function 4")
            << fixed << QStringList{"-a", "1", "-t", "3", "-0", "-r", "0", "-c", "4"}
            << QStringList{"[0]: \t410", "[1]: \t2500", "[2]: \t6000", "[3]: \t100"};
        QTest::newRow("parameters 4-6 at their defaults")
            << fixed << QStringList{"-a", "1", "-t", "4", "-0", "-r", "4", "-c", "3"}
            << QStringList{"[4]: \t10000", "[5]: \t0", "[6]: \t700"};
        QTest::newRow("station 37")
            << (fixed + QStringList{"--station", "37"})
            << QStringList{"-a", "37", "-t", "4", "-0", "-r", "1", "-c", "2"}
            << QStringList{"[1]: \t2500", "[2]: \t6000"};
        // The expected lines equal those of the first row: the timing options may change when the
        // bytes arrive, but not what they say.
        QTest::newRow("paced at 19200 baud, split and late")
            << (fixed + QStringList{"--baud", "19200", "--split", "4:2", "--delay", "20"})
            << QStringList{"-a", "1", "-t", "4", "-0", "-r", "0", "-c", "4"}
            << QStringList{"[0]: \t410", "[1]: \t2500", "[2]: \t6000", "[3]: \t100"};
        // Registers 5 to 8 are asked for and only 5 and 6 exist; the whole read is refused, not
        // answered in part.
        QTest::newRow("beyond register 6: illegal data address")
            << fixed << QStringList{"-a", "1", "-t", "4", "-0", "-r", "5", "-c", "4"}
            << QStringList{"Illegal data address"};
        // -o is mbpoll's response time-out in seconds, kept short because this row has to wait it
        // out.
        QTest::newRow("another station: no answer")
            << fixed << QStringList{"-a", "2", "-o", "0.3", "-t", "4", "-0", "-r", "0", "-c", "4"}
            << QStringList{"timed out"};
        QTest::newRow("corrupted CRC: refused")
            << (fixed + QStringList{"--corrupt-crc"})
            << QStringList{"-a", "1", "-o", "0.3", "-t", "4", "-0", "-r", "0", "-c", "4"}
            << QStringList{"Invalid CRC"};
    }
    void reads()
    {
        QFETCH(QStringList, simOptions);
        QFETCH(QStringList, mbpollOptions);
        QFETCH(QStringList, lines);
        QTemporaryDir dir;
        // Declared after the directory, so it is destroyed first and the directory outlives the
        // simulator using it.
        SimProcess sim(dir.path(), QStringLiteral("ttyMODULE"), simOptions);
        QVERIFY(sim.start());
        int exitCode = 0;
        const QString output = mbpoll(sim.linkPath(), mbpollOptions, &exitCode);
        for (const QString &line : lines)
            QVERIFY2(output.contains(line), qPrintable(output));
        // The first expected line tells the two sorts of row apart: "[0]: ..." is a register and
        // demands exit code 0, while an error text such as "timed out" demands any other code.
        const bool answered = lines.first().startsWith(u'[');
        QCOMPARE(exitCode == 0, answered);
    }

    // libmodbus checks the echo of a single-register write byte for byte; the module
    // then reads the new value back.
    void writeEchoAndReadBack_data()
    {
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("readBack");
        // Parameters are written at 0x0A00 plus the register number they are read from: 0x0A04 is
        // read back as register 4.
        QTest::newRow("range scaling coefficient") << 0x0A04 << 9500 << "[4]: \t9500";
        QTest::newRow("offset") << 0x0A05 << 12345 << "[5]: \t12345";
        QTest::newRow("alarm value") << 0x0A06 << 1000 << "[6]: \t1000";
    }
    void writeEchoAndReadBack()
    {
        QFETCH(int, address);
        QFETCH(int, value);
        QFETCH(QString, readBack);
        QTemporaryDir dir;
        SimProcess sim(dir.path(), QStringLiteral("ttyMODULE"));
        QVERIFY(sim.start());
        int exitCode = 0;
        // One value after the device makes this a write of one register. The address goes in as
        // decimal, 2564 for 0x0A04, and -0 keeps mbpoll from taking 1 off it.
        const QString written
            = mbpoll(sim.linkPath(), {"-a", "1", "-t", "4", "-0", "-r", QString::number(address)},
                     &exitCode, {QString::number(value)});
        QVERIFY2(exitCode == 0 && written.contains(QLatin1String("Written 1 references")),
                 qPrintable(written));
        // The same simulator is still running, so this second mbpoll run sees what the first one
        // wrote.
        const QString read
            = mbpoll(sim.linkPath(), {"-a", "1", "-t", "4", "-0", "-r", "4", "-c", "3"}, &exitCode);
        QVERIFY2(read.contains(readBack), qPrintable(read));
        const QByteArray write
            = modbus::toBytes(modbus::makeFrame(1, 6, quint16(address), quint16(value)));
        // The write was the first request, so it is entry 0; value() gives an empty string if
        // nothing was logged, which fails the comparison instead of reading past the end.
        QCOMPARE(sim.loggedRequests().value(0), QString::fromLatin1(write.toHex(' ').toUpper()));
    }
};

// QProcess is used here, so a core application is created, but no GUI.
QTEST_GUILESS_MAIN(tst_sim_mbpoll)
#include "tst_sim_mbpoll.moc"
