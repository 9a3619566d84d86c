#include "sim_process.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// co2sim's network forms checked against masters that are not ours: mbpoll (libmodbus) over
// Modbus TCP, pymodbus over Modbus TCP and over RTU framing in a TCP stream, pyserial's
// RFC 2217 client. Each is a program of its own (tests/peers/modbus_peer_client.py for the
// Python ones) that prints what it got.
class tst_sim_net_peers : public QObject
{
    Q_OBJECT

    QString m_python;
    QString m_mbpoll;

    // A peer's one line of output, and whether it exited 0.
    static QString run(const QString &program, const QStringList &arguments, bool *ok)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, arguments);
        if (!p.waitForFinished(30'000))
            qWarning("%s did not finish", qPrintable(program));
        *ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        return QString::fromLocal8Bit(p.readAll()).trimmed();
    }

    QString python(const QStringList &arguments, bool *ok)
    {
        return run(m_python, QStringList{QStringLiteral(CO2_PEER_CLIENT)} + arguments, ok);
    }

    // co2sim with fixed measurements listening in one form on loopback.
    struct Sim
    {
        QTemporaryDir dir;
        SimProcess process;

        Sim(const QString &listen, const QStringList &options = {})
            : process(dir.path(), QStringLiteral("ttyMODULE"),
                      QStringList{QStringLiteral("--fixed"), QStringLiteral("410,2500,6000,100")}
                          + options)
        {
            process.listen({listen});
        }
        QString port() const { return QString::number(process.listenPort()); }
    };

private slots:
    void initTestCase()
    {
        // Debian's interpreter, which has Debian's python3-pymodbus and python3-serial.
        m_python = QStandardPaths::findExecutable(QStringLiteral("python3"),
                                                  {QStringLiteral("/usr/bin")});
        m_mbpoll = QStandardPaths::findExecutable(QStringLiteral("mbpoll"));
        QVERIFY2(!m_python.isEmpty(), "python3 is not installed (Debian package python3)");
        QVERIFY2(!m_mbpoll.isEmpty(), "mbpoll is not installed (Debian package mbpoll)");
    }

    // mbpoll prints each register as "[reference]: <tab>value"; -0 makes references 0-based.
    void mbpollOverModbusTcp_data()
    {
        QTest::addColumn<QString>("listen");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("registers 0-3")
            << "tcp://127.0.0.1:0" << QStringList{"-a", "1", "-r", "0", "-c", "4"}
            << QStringList{"[0]: \t410", "[1]: \t2500", "[2]: \t6000", "[3]: \t100"};
        QTest::newRow("over IPv6")
            << "tcp://[::1]:0" << QStringList{"-a", "1", "-r", "4", "-c", "3"}
            << QStringList{"[4]: \t10000", "[5]: \t0", "[6]: \t700"};
        QTest::newRow("absent station: the gateway's exception 11")
            << "tcp://127.0.0.1:0" << QStringList{"-a", "2", "-r", "0", "-c", "4"}
            << QStringList{"Target device failed to respond"};
        QTest::newRow("beyond register 6")
            << "tcp://127.0.0.1:0" << QStringList{"-a", "1", "-r", "5", "-c", "4"}
            << QStringList{"Illegal data address"};
    }
    void mbpollOverModbusTcp()
    {
        QFETCH(QString, listen);
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, lines);
        Sim sim(listen);
        QVERIFY(sim.process.start());
        const QString host
            = listen.contains(u'[') ? QStringLiteral("::1") : QStringLiteral("127.0.0.1");
        bool ok = false;
        const QString output
            = run(m_mbpoll,
                  QStringList{"-m", "tcp", "-p", sim.port(), "-t", "4", "-0", "-1", "-o", "2"}
                      + arguments + QStringList{host},
                  &ok);
        for (const QString &line : lines)
            QVERIFY2(output.contains(line), qPrintable(output));
        QCOMPARE(ok, lines.first().startsWith(u'['));
    }

    // pymodbus reads, writes a parameter and reads it back, and words the errors.
    void pymodbus_data()
    {
        QTest::addColumn<QString>("listen");
        QTest::addColumn<QString>("framing");
        QTest::addColumn<QStringList>("arguments"); // station, start, count[, write address, value]
        QTest::addColumn<QString>("output");
        QTest::newRow("Modbus TCP: measurements")
            << "tcp://127.0.0.1:0"
            << "pymodbus-tcp" << QStringList{"1", "0", "4"} << "410 2500 6000 100";
        QTest::newRow("Modbus TCP: write and read back")
            << "tcp://127.0.0.1:0"
            << "pymodbus-tcp" << QStringList{"1", "4", "3", "0x0A06", "1000"} << "10000 0 1000";
        QTest::newRow("Modbus TCP: absent station")
            << "tcp://127.0.0.1:0"
            << "pymodbus-tcp" << QStringList{"7", "0", "4"}
            << "error: Exception Response(131, 3, GatewayNoResponse)";
        QTest::newRow("RTU over TCP: measurements")
            << "rtu+tcp://127.0.0.1:0"
            << "pymodbus-rtu" << QStringList{"1", "0", "4"} << "410 2500 6000 100";
        QTest::newRow("RTU over TCP: write and read back")
            << "rtu+tcp://127.0.0.1:0"
            << "pymodbus-rtu" << QStringList{"1", "4", "3", "0x0A04", "9500"} << "9500 0 700";
        QTest::newRow("RTU over TCP: beyond register 6")
            << "rtu+tcp://127.0.0.1:0"
            << "pymodbus-rtu" << QStringList{"1", "5", "4"}
            << "error: Exception Response(131, 3, IllegalAddress)";
    }
    void pymodbus()
    {
        QFETCH(QString, listen);
        QFETCH(QString, framing);
        QFETCH(QStringList, arguments);
        QFETCH(QString, output);
        Sim sim(listen);
        QVERIFY(sim.process.start());
        bool ok = false;
        const QString got = python(QStringList{framing, "127.0.0.1", sim.port()} + arguments, &ok);
        QCOMPARE(got, output);
        QCOMPARE(ok, !output.startsWith(QLatin1String("error")));
    }

    // pyserial negotiates the rate and 8N1; a module set to 9600 answers at that rate only,
    // and a rate no serial line takes is refused.
    void pyserialOverRfc2217_data()
    {
        QTest::addColumn<int>("baud");
        QTest::addColumn<QString>("output");
        QTest::newRow("at the module's rate") << 9600 << "010308019a09c4177000649ade";
        QTest::newRow("at another rate: silence") << 19200 << "";
        QTest::newRow("a rate the line cannot take")
            << 12345 << "open: remote rejected value for option 'baudrate'";
    }
    void pyserialOverRfc2217()
    {
        QFETCH(int, baud);
        QFETCH(QString, output);
        Sim sim(QStringLiteral("rfc2217://127.0.0.1:0"), {"--only-baud", "9600"});
        QVERIFY(sim.process.start());
        bool ok = false;
        const QString got = python({"rfc2217", sim.process.listenAddress(), QString::number(baud),
                                    "0103000000044409", "13"},
                                   &ok);
        QCOMPARE(got, output);
        QCOMPARE(ok, !output.startsWith(QLatin1String("open")));
    }
};

QTEST_GUILESS_MAIN(tst_sim_net_peers)
#include "tst_sim_net_peers.moc"
