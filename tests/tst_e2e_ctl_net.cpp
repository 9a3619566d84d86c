#include "ctl_process.h"
#include "sim_process.h"

#include "ser2net_process.h"

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QStringList kFixed{"--fixed", "410,2350,4512,300"};
const QString kValues = QStringLiteral("410,23.50,45.12,300");

QString afterTime(const QString &row)
{
    return row.mid(row.indexOf(QLatin1Char(',')) + 1);
}

// A loopback port that nothing listens on: taken, then let go.
quint16 closedPort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost))
        return 0;
    return server.serverPort();
}

// Debian's pymodbus serving station 5 on a free loopback port, MBAP or RTU framing; stopped
// with the object.
class PymodbusPeer
{
public:
    explicit PymodbusPeer(const QString &framing)
        : m_port(closedPort())
    {
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral(CO2_PYMODBUS_PEER), QString::number(m_port), framing,
                         QStringLiteral("5")});
    }
    ~PymodbusPeer()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    // Whether it listens, within a few seconds.
    bool listening()
    {
        return QTest::qWaitFor(
            [this] {
                QTcpSocket probe;
                probe.connectToHost(QHostAddress::LocalHost, m_port);
                return probe.waitForConnected(200);
            },
            8000);
    }
    quint16 port() const { return m_port; }

private:
    quint16 m_port;
    QProcess m_process;
};

} // namespace

// co2ctl over the network, end to end against co2sim serving its modules as a Modbus TCP
// gateway (tcp://), a raw serial server (rtu+tcp://) and an RFC 2217 serial server: every
// command over each form, a late reply never taken for a later request, a connection that
// drops during a long read, a connection refused, a form mistyped.
class tst_e2e_ctl_net : public QObject
{
    Q_OBJECT

    struct Rig
    {
        QTemporaryDir dir;
        SimProcess sim;
        explicit Rig(const QString &form, const QStringList &options)
            : sim(dir.path(), QStringLiteral("ttyMODULE"), options)
        {
            sim.listen({form + QStringLiteral("://127.0.0.1:0")});
        }
        QStringList line() const { return {"-p", sim.listenAddress()}; }
    };

private slots:
    void commands_data()
    {
        QTest::addColumn<QString>("form");
        QTest::newRow("Modbus TCP gateway") << "tcp";
        QTest::newRow("raw serial server") << "rtu+tcp";
        QTest::newRow("RFC 2217 serial server") << "rfc2217";
    }
    void commands()
    {
        QFETCH(QString, form);
        // The gateway's own time-out below co2ctl's, as a gateway should be set.
        Rig rig(form,
                kFixed
                    + QStringList{"--station", "5", "--baud", "19200", "--gateway-timeout", "50"});
        QVERIFY(rig.sim.start());
        const QString port = rig.sim.listenAddress();
        // Over RFC 2217 the rate is ours to set; elsewhere the box's.
        const QStringList rate{"-b", "19200"};

        CtlRun run = CtlProcess::run(rig.line() + rate + QStringList{"-s", "5", "read"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(afterTime(run.outLines().value(1)), port + QStringLiteral(",5,") + kValues + ",");
        QCOMPARE(run.err.isEmpty(), form == QLatin1String("rfc2217"));
        if (form != QLatin1String("rfc2217"))
            QVERIFY2(run.err.contains("the rate is the gateway's or serial server's"), run.err);

        run = CtlProcess::run(rig.line() + QStringList{"-s", "5", "param", "set", "alarm", "800"});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.outLines().value(1).endsWith(QStringLiteral(",5,alarm,800,800,700,,written")),
                 qPrintable(run.outLines().value(1)));

        run = CtlProcess::run(rig.line() + QStringList{"-s", "5", "param", "get"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.outLines().size(), 4);

        run = CtlProcess::run(rig.line() + QStringList{"address"});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.outLines().value(1).endsWith(QStringLiteral(",5")));

        // scan: one pass behind a gateway or raw server, with no rate; over RFC 2217 the rates
        // in turn until one finds a module.
        run = CtlProcess::run(
            {"--ports", port, "--bauds", "9600,19200", "-s", "4-6", "--timeout", "150", "scan"});
        QCOMPARE(run.exitCode, 0);
        const QStringList expected = form == QLatin1String("rfc2217")
                                         ? QStringList{port + "," + port + ",9600,5,address"}
                                         : QStringList{port + "," + port + ",,5,address"};
        QCOMPARE(run.outLines().mid(1), expected);

        // doctor: the device's checks skipped, the connection and the module checked.
        run = CtlProcess::run(rig.line() + QStringList{"doctor"});
        QCOMPARE(run.exitCode, 0);
        const QStringList rows = run.outLines();
        QVERIFY2(rows.value(1).startsWith(QStringLiteral("device,skipped,")),
                 qPrintable(rows.value(1)));
        QVERIFY2(rows.filter(QStringLiteral("connection,ok,")).size() == 1,
                 qPrintable(rows.join(u'\n')));
        QVERIFY2(rows.last().startsWith(QStringLiteral("module,ok,station 5 answers")),
                 qPrintable(rows.last()));
    }

    // Peers that no one here wrote: pymodbus as a Modbus TCP device and with RTU framing over
    // TCP, ser2net's RFC 2217 and raw accepters in front of co2sim's terminal.
    void independentPeers_data()
    {
        QTest::addColumn<QString>("peer");
        QTest::newRow("pymodbus, Modbus TCP") << "tcp";
        QTest::newRow("pymodbus, RTU over TCP") << "rtu+tcp";
        QTest::newRow("ser2net, RFC 2217") << "rfc2217";
        QTest::newRow("ser2net, raw") << "raw";
    }
    void independentPeers()
    {
        QFETCH(QString, peer);
        QTemporaryDir dir;
        std::unique_ptr<PymodbusPeer> pymodbus;
        std::unique_ptr<SimProcess> sim;
        std::unique_ptr<Ser2netProcess> ser2net;
        QString port;
        if (peer == QLatin1String("tcp") || peer == QLatin1String("rtu+tcp")) {
            pymodbus = std::make_unique<PymodbusPeer>(
                peer == QLatin1String("tcp") ? QStringLiteral("mbap") : QStringLiteral("rtu"));
            QVERIFY(pymodbus->listening());
            port = QStringLiteral("%1://127.0.0.1:%2").arg(peer).arg(pymodbus->port());
        } else {
            sim = std::make_unique<SimProcess>(dir.path(), QStringLiteral("ttyMODULE"),
                                               kFixed + QStringList{"--station", "5"});
            QVERIFY(sim->start());
            ser2net = std::make_unique<Ser2netProcess>(dir.path(), sim->linkPath(), 9600);
            QVERIFY(ser2net->start());
            port = peer == QLatin1String("raw")
                       ? QStringLiteral("rtu+tcp://127.0.0.1:%1").arg(ser2net->rawPort())
                       : QStringLiteral("rfc2217://127.0.0.1:%1").arg(ser2net->rfc2217Port());
        }
        CtlRun run
            = CtlProcess::run({"-p", port, "-s", "5", "read", "--count", "3", "--interval", "0"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.outLines().size(), 4);
        QCOMPARE(afterTime(run.outLines().value(3)), port + QStringLiteral(",5,") + kValues + ",");
        if (pymodbus) {
            // A generic server: the module's write addresses are not its; its registers are.
            run = CtlProcess::run({"-p", port, "-s", "5", "param", "get"});
            QCOMPARE(run.exitCode, 0);
            QVERIFY2(run.outLines().value(3).endsWith(QStringLiteral(",5,alarm,700,700")),
                     qPrintable(run.outLines().value(3)));
            return;
        }
        run = CtlProcess::run({"-p", port, "-s", "5", "param", "set", "alarm", "900"});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.outLines().value(1).endsWith(QStringLiteral(",5,alarm,900,900,700,,written")),
                 qPrintable(run.outLines().value(1)));
    }

    // A reply that comes after its time-out is never taken for the next request: over Modbus
    // TCP it is dropped by its transaction id, over a raw stream drained before the next
    // request or, when it comes during the next one, dropped as another station's; the trace
    // shows it either way.
    void lateReplies_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("note");
        QTest::newRow("Modbus TCP gateway") << "tcp"
                                            << "(late: transaction";
        QTest::newRow("raw serial server") << "rtu+tcp"
                                           << ": dropped)|(drained";
    }
    void lateReplies()
    {
        QFETCH(QString, form);
        QFETCH(QString, note);
        // Stations 1 and 2 read in turn: a late reply of one would be the other's answer.
        Rig rig(form, QStringList{"--station", "1,2", "--net-late-every", "3:250"});
        QVERIFY(rig.sim.start());
        const CtlRun run
            = CtlProcess::run(rig.line()
                              + QStringList{"-s", "1,2", "--timeout", "150", "--retries", "0",
                                            "--trace", "read", "--count", "4", "--interval", "0"});
        QCOMPARE(run.exitCode, 1);
        int good = 0;
        for (const QString &row : run.outLines().mid(1)) {
            const QStringList f = row.split(u',');
            QVERIFY2(f.value(7).isEmpty() || f.value(7) == QLatin1String("timeout"),
                     qPrintable(row));
            good += f.value(7).isEmpty() ? 1 : 0;
        }
        QVERIFY(good >= 4);
        const QStringList notes = note.split(u'|');
        QVERIFY2(std::any_of(notes.begin(), notes.end(),
                             [&](const QString &n) { return run.err.contains(n.toUtf8()); }),
                 run.err);
    }

    // A connection that drops during a long read (a gateway rebooted): disconnected rows,
    // then the connection made again and good rows.
    void droppedConnection()
    {
        Rig rig(QStringLiteral("rtu+tcp"), kFixed + QStringList{"--net-close-after", "2"});
        QVERIFY(rig.sim.start());
        const CtlRun run = CtlProcess::run(
            rig.line() + QStringList{"read", "--count", "10", "--interval", "250"});
        QCOMPARE(run.exitCode, 1);
        QStringList errors;
        for (const QString &row : run.outLines().mid(1))
            errors << row.section(u',', 7);
        const qsizetype firstAway = errors.indexOf(QStringLiteral("disconnected"));
        QVERIFY2(firstAway >= 2, qPrintable(errors.join(u'|')));
        QVERIFY2(errors.indexOf(QString(), firstAway) > firstAway, qPrintable(errors.join(u'|')));
        QVERIFY2(run.err.contains("the port failed"), run.err);
        QVERIFY2(run.err.contains("the port is back"), run.err);
    }

    // Ports that do not open are exit 3, naming host and port; a mistyped form is exit 2 and
    // shows the three forms.
    void refusedAndMistyped()
    {
        const quint16 closed = closedPort();
        QVERIFY(closed != 0);
        CtlRun run
            = CtlProcess::run({"-p", QStringLiteral("rtu+tcp://127.0.0.1:%1").arg(closed), "read"});
        QCOMPARE(run.exitCode, 3);
        QVERIFY2(run.err.contains(QStringLiteral("127.0.0.1 port %1").arg(closed).toUtf8()),
                 run.err);
        // ... and points to doctor.
        QVERIFY2(run.errLines().last()
                     == QStringLiteral("hint: doctor checks the port step by step and says what "
                                       "to do: co2ctl doctor -p rtu+tcp://127.0.0.1:%1")
                            .arg(closed),
                 run.err);

        // A form without its port, and one that is no form at all (a device path that does not
        // exist, were it taken as one).
        for (const char *mistyped : {"rtu+tcp://127.0.0.1", "rtu+tcp//127.0.0.1:35020"}) {
            run = CtlProcess::run({"-p", mistyped, "read"});
            QCOMPARE(run.exitCode, 2);
            QVERIFY2(run.err.contains("tcp://HOST[:PORT]")
                         && run.err.contains("rfc2217://HOST:PORT"),
                     run.err);
        }
    }
};

QTEST_GUILESS_MAIN(tst_e2e_ctl_net)
#include "tst_e2e_ctl_net.moc"
