// co2ctl's jobs over a line that fails at every call in turn (fault_line.h). A job first runs
// without a fault, which gives its rows and the number of calls it makes. Then it runs again
// once for each call N: the Nth call fails (reported from the event loop, or inside the call
// as a careless line would), the line hangs up just after call N, or the Nth write comes out
// short. Each run must end with a row for each exchange it made. A row without an error must
// be a row of the run without faults: nothing is reported as an answer the module did not
// give. The next job on the line that is back must read right. A fault that ends an exchange
// twice aborts the whole test (std::bad_function_call).

#include "fault_line.h"

#include "command_line.h"
#include "commands/commands.h"
#include "exchange/modbus_line.h"
#include "monitor/bus_poller.h"
#include "output/console.h"
#include "stop_request.h"

#include "module_bus.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace cli;
using namespace commands;

namespace {

QByteArray readBack(std::FILE *file)
{
    std::fflush(file);
    std::rewind(file);
    QByteArray bytes;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, qsizetype(n));
    std::fclose(file);
    return bytes;
}

struct JobRun
{
    int status = -1;
    QList<QJsonObject> rows;
    QByteArray errors;
};

// A row without the keys that differ from run to run (times, durations).
QJsonObject stable(QJsonObject row)
{
    for (const QString &key : row.keys()) {
        if (key.contains(QLatin1String("time")) || key.endsWith(QLatin1String("_ms")))
            row.remove(key);
    }
    return row;
}

bool claimsAnAnswer(const QJsonObject &row)
{
    const QJsonValue error = row.value(QLatin1String("error"));
    return error.isUndefined() || error.isNull() || error.toString().isEmpty();
}

QString faultName(FaultPlan::Fault fault, bool inside)
{
    switch (fault) {
    case FaultPlan::Fault::FailAt:
        return inside ? QStringLiteral("fails inside call") : QStringLiteral("fails at call");
    case FaultPlan::Fault::ShortWriteAt:
        return QStringLiteral("short write");
    case FaultPlan::Fault::HangUpAfter:
        return QStringLiteral("hangs up after call");
    case FaultPlan::Fault::None:
        break;
    }
    return QStringLiteral("none");
}

} // namespace

class tst_ctl_line_faults : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_device; // a file that stands for the device: the returning read looks for it
    std::shared_ptr<FaultPlan> m_plan = std::make_shared<FaultPlan>();
    QList<quint8> m_stations{1, 2, 3};
    std::unique_ptr<sim::ModuleBus> m_bus; // a module bus fresh from the factory for every run
    exchange::LineMaker m_before;

    JobRun runJob(const QString &arguments)
    {
        m_bus = std::make_unique<sim::ModuleBus>(m_stations);
        QStringList args{QStringLiteral("co2ctl"), QStringLiteral("-p"), m_device,
                         QStringLiteral("--format"), QStringLiteral("json")};
        args += QProcess::splitCommand(arguments);
        const CommandLine parsed = parseCommandLine(args, false, QStringLiteral("0"));
        const auto *inv = std::get_if<Invocation>(&parsed);
        if (!inv)
            qFatal("not a command line: %s", qPrintable(args.join(u' ')));
        std::FILE *out = std::tmpfile();
        std::FILE *err = std::tmpfile();
        JobRun run;
        {
            output::Console console(out, err, false);
            StopRequest stop;
            CommandContext context{*inv,   console, stop, nullptr, ports::ComMapping(m_dir.path()),
                                   {},     0,       0};
            context.port = exchange::portTarget(*inv->port, context.mapping);
            context.baud = inv->baud.value_or(9600);
            run.status = runCommand(context);
        }
        for (const QByteArray &line : readBack(out).split('\n')) {
            if (!line.trimmed().isEmpty())
                run.rows << QJsonDocument::fromJson(line).object();
        }
        run.errors = readBack(err);
        // Whatever the job left queued (a late report, a deleteLater) runs now, in this run.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return run;
    }

    // Runs job with every fault at every call; checks each run against the run without one.
    void runEveryFault(const QString &job, bool rowPerRound, int stationsRead)
    {
        m_plan->reset();
        const JobRun good = runJob(job);
        QCOMPARE(good.status, 0);
        QVERIFY(!good.rows.isEmpty());
        const int calls = m_plan->calls;
        const int writes = m_plan->writes;
        qInfo("%s: %d calls, %d writes", qPrintable(job), calls, writes);
        QList<QJsonObject> goodRows;
        for (const QJsonObject &row : good.rows)
            goodRows << stable(row);

        m_plan->reset();
        const JobRun reference = runJob(QStringLiteral("-s 1 read --count 1"));
        QCOMPARE(reference.rows.size(), 1);

        struct Case
        {
            FaultPlan::Fault fault;
            bool inside;
            int last;
        };
        const Case cases[] = {{FaultPlan::Fault::FailAt, false, calls},
                              {FaultPlan::Fault::FailAt, true, calls},
                              {FaultPlan::Fault::HangUpAfter, false, calls},
                              {FaultPlan::Fault::ShortWriteAt, false, writes}};
        for (const Case &c : cases) {
            for (int n = 1; n <= c.last; ++n) {
                const QString where
                    = QStringLiteral("%1 %2 of %3").arg(faultName(c.fault, c.inside)).arg(n).arg(c.last);
                m_plan->reset(c.fault, n, c.inside);
                if (c.inside) {
                    // A careless line whose device stays away past the time-out: the exchange
                    // layer it failed under is still there when its timer runs out.
                    m_plan->awayPath = m_device;
                    m_plan->awayMs = 60;
                }
                const JobRun run = runJob(job);
                const int replies = m_plan->replies;
                QVERIFY2(m_plan->struck, qPrintable(where));
                QVERIFY2(run.status == ExitOk || run.status == ExitDevice || run.status == ExitPort,
                         qPrintable(QStringLiteral("%1: exit status %2").arg(where).arg(run.status)));
                int answers = 0;
                for (const QJsonObject &row : run.rows) {
                    if (!claimsAnAnswer(row))
                        continue;
                    ++answers;
                    QVERIFY2(goodRows.contains(stable(row)),
                             qPrintable(QStringLiteral("%1: a row the module never gave: %2")
                                            .arg(where,
                                                 QString::fromUtf8(QJsonDocument(row).toJson(
                                                     QJsonDocument::Compact)))));
                }
                QVERIFY2(answers <= replies,
                         qPrintable(QStringLiteral("%1: %2 answers from %3 replies")
                                        .arg(where)
                                        .arg(answers)
                                        .arg(replies)));
                if (rowPerRound) {
                    // A returning read: a row for every station and round, unless the port
                    // never opened.
                    const bool neverOpened = run.status == ExitPort && run.rows.isEmpty();
                    QVERIFY2(neverOpened || run.rows.size() == good.rows.size(),
                             qPrintable(QStringLiteral("%1: %2 rows, not %3")
                                            .arg(where)
                                            .arg(run.rows.size())
                                            .arg(good.rows.size())));
                } else {
                    QVERIFY2(run.rows.size() <= good.rows.size(),
                             qPrintable(QStringLiteral("%1: %2 rows, more than %3")
                                            .arg(where)
                                            .arg(run.rows.size())
                                            .arg(good.rows.size())));
                    if (run.status == ExitOk)
                        QVERIFY2(run.rows.size() == good.rows.size(), qPrintable(where));
                }
                Q_UNUSED(stationsRead)

                // The line is back: the next job reads the module as it is.
                QTRY_VERIFY(QFileInfo::exists(m_device));
                m_plan->reset();
                const JobRun after = runJob(QStringLiteral("-s 1 read --count 1"));
                QVERIFY2(after.status == ExitOk && after.rows.size() == 1
                             && stable(after.rows[0]) == stable(reference.rows[0]),
                         qPrintable(QStringLiteral("%1: the next read gave status %2: %3")
                                        .arg(where)
                                        .arg(after.status)
                                        .arg(QString::fromUtf8(after.errors))));
            }
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_device = m_dir.filePath(QStringLiteral("ttyFAULT0"));
        QFile device(m_device);
        QVERIFY(device.open(QIODevice::WriteOnly));
        m_before = exchange::setLineMaker(
            faultLineMaker(m_plan, [this](const QByteArray &request) {
                return m_bus->answer(request);
            }));
        QFile apply(m_dir.filePath(QStringLiteral("apply.csv")));
        QVERIFY(apply.open(QIODevice::WriteOnly));
        apply.write("station,parameter,value\r\n1,alarm,800\r\n2,offset,-20\r\n3,alarm,750\r\n");
    }

    void cleanupTestCase() { exchange::setLineMaker(m_before); }

    void everyCallFails_data()
    {
        QTest::addColumn<QString>("job");
        QTest::addColumn<bool>("rowPerRound");
        QTest::addColumn<int>("stations");
        const QString fast = QStringLiteral("--timeout 30 ");
        QTest::newRow("read, one station, retries 0")
            << fast + "-s 1 --retries 0 read --count 3 --interval 0" << true << 1;
        QTest::newRow("read, one station, retries 1")
            << fast + "-s 1 --retries 1 read --count 3 --interval 0" << true << 1;
        QTest::newRow("read, three stations, retries 0")
            << fast + "-s 1-3 --retries 0 read --count 2 --interval 0" << true << 3;
        QTest::newRow("read, three stations, retries 1")
            << fast + "-s 1-3 --retries 1 read --count 2 --interval 0" << true << 3;
        QTest::newRow("param get") << fast + "-s 1-2 param get" << false << 2;
        QTest::newRow("param set") << fast + "-s 1-2 param set alarm 800" << false << 2;
        QTest::newRow("param apply")
            << fast + QStringLiteral("param apply ") + m_dir.filePath(QStringLiteral("apply.csv"))
            << false << 3;
        QTest::newRow("scan")
            << fast + QStringLiteral("scan --ports %1 --bauds 9600 --stations 1-4").arg(m_device)
            << false << 4;
        QTest::newRow("survey")
            << fast
                   + QStringLiteral("survey --ports %1 --bauds 9600 --stations 1-3 --samples 2 "
                                    "--interval 0")
                         .arg(m_device)
            << false << 3;
    }

    void everyCallFails()
    {
        QFETCH(QString, job);
        QFETCH(bool, rowPerRound);
        QFETCH(int, stations);
        runEveryFault(job, rowPerRound, stations);
    }

    // The address request names no station: one module alone answers it whole.
    void addressEveryCallFails()
    {
        m_stations = {1};
        runEveryFault(QStringLiteral("--timeout 30 address"), false, 1);
        m_stations = {1, 2, 3};
    }

    // A monitor round over stations 1-3: an outcome for each station it reached, good ones
    // with the module's values, and a round that ends after all three.
    void monitorRoundEveryCallFails()
    {
        monitor::BusConfig config;
        config.name = QStringLiteral("faults");
        config.port = m_device;
        config.stations = {1, 2, 3};
        config.intervalMs = 3'600'000;
        config.timeoutMs = 30;
        config.retries = 0;
        const exchange::PortTarget port{m_device, m_device, {}};

        struct Round
        {
            QList<int> stations;
            QList<exchange::Outcome> outcomes;
            bool ended = false;
            bool away = false;
        };
        const auto runRound = [&] {
            m_bus = std::make_unique<sim::ModuleBus>(m_stations);
            Round round;
            monitor::BusPoller poller(config, port);
            connect(&poller, &monitor::BusPoller::exchanged, this,
                    [&](int station, const exchange::Outcome &outcome, const QDateTime &) {
                        round.stations << station;
                        round.outcomes << outcome;
                    });
            connect(&poller, &monitor::BusPoller::roundEnded, this, [&] { round.ended = true; });
            connect(&poller, &monitor::BusPoller::lineAway, this, [&] { round.away = true; });
            poller.start();
            QTest::qWaitFor([&] { return round.ended || round.away; }, 5000);
            poller.stop();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return round;
        };

        m_plan->reset();
        const Round good = runRound();
        QVERIFY(good.ended);
        QCOMPARE(good.stations, (QList<int>{1, 2, 3}));
        const int calls = m_plan->calls;
        for (const bool inside : {false, true}) {
            for (int n = 1; n <= calls; ++n) {
                const QString where = QStringLiteral("%1 %2").arg(faultName(FaultPlan::Fault::FailAt, inside)).arg(n);
                m_plan->reset(FaultPlan::Fault::FailAt, n, inside);
                const Round round = runRound();
                QVERIFY2(round.ended || round.away, qPrintable(where));
                QVERIFY2(round.stations.size() <= 3, qPrintable(where));
                for (int i = 0; i < round.stations.size(); ++i) {
                    QCOMPARE(round.stations[i], good.stations[i]);
                    if (round.outcomes[i].ok())
                        QVERIFY2(round.outcomes[i].values == good.outcomes[i].values,
                                 qPrintable(where));
                }
                if (round.ended)
                    QVERIFY2(round.stations.size() == 3, qPrintable(where));
                m_plan->reset();
                const Round after = runRound();
                QVERIFY2(after.ended && after.stations.size() == 3, qPrintable(where));
                for (int i = 0; i < 3; ++i)
                    QVERIFY2(after.outcomes[i].values == good.outcomes[i].values, qPrintable(where));
            }
        }
    }
};

QTEST_GUILESS_MAIN(tst_ctl_line_faults)
#include "tst_ctl_line_faults.moc"
