// co2ctl assess --prometheus against a real Prometheus (Debian's) on a free loopback port,
// whose storage holds a week of the monitor's series: scripts/floor-week writes them as
// OpenMetrics, promtool tsdb create-blocks-from openmetrics turns them into blocks, so that no
// one waits a week. The rows are checked against what the model was given, as for files.

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace {

// What a finished child process leaves behind. The two streams stay apart so that a test can
// demand an empty stderr and still parse stdout.
struct Run
{
    // Stays -1 when the process did not finish in time or did not end normally, so it matches none
    // of the exit codes the tests compare with.
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// Blocks until the program ends, five minutes at most by default. On a timeout the partial output
// is dropped and the QProcess destructor kills the child, so the caller sees just status -1 and
// empty texts.
Run run(const QString &program, const QStringList &arguments, const QString &dir,
        int timeoutMs = 300'000)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    // The building's clock is UTC here, as the series' times are written.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TZ", "UTC");
    p.setProcessEnvironment(env);
    p.start(program, arguments);
    if (!p.waitForFinished(timeoutMs))
        return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

// Port 0 lets the system pick a free port. The listener closes on return, which frees the port
// again without reserving it, so callers use the number at once.
quint16 freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

} // namespace

class TestAssessPrometheus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void verdictsAndRatesFromPrometheus();
    void aServerThatIsNotThere();

private:
    // Declared before m_prometheus and so destroyed after it: the server's working directory
    // outlives the process object.
    QTemporaryDir m_dir;
    QProcess m_prometheus;
    QString m_url;
    // The rows of truth.csv without its header. The checks read field 0 as port, 1 as station, 2
    // as label, 4 as air changes per hour, 7 as drift in ppm, 8 as a yes/no mark and 9 as the
    // verdict.
    QList<QStringList> m_truth;
};

void TestAssessPrometheus::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(QFile::exists("/usr/bin/prometheus") && QFile::exists("/usr/bin/promtool"),
             "prometheus and promtool (Debian prometheus) are missing");
    // Eight days up to this minute, so that the last seven local days are all there.
    const QDateTime end = QDateTime::currentDateTimeUtc();
    // The seconds are written as 00, so 09:15:42 becomes 09:15:00. The offset is literal text,
    // which is right because the time was taken in UTC.
    const QString endText = end.toString("yyyy-MM-ddTHH:mm:00+00:00");
    const Run made = run("/usr/bin/python3",
                         {QStringLiteral(FLOOR_WEEK), "--seed", "3", "--days", "8", "--end",
                          endText, "--format", "openmetrics", "--output", "week.om", "--truth",
                          "truth.csv", "--labels", "rooms.csv"},
                         m_dir.path());
    QVERIFY2(made.status == 0, made.err.constData());
    // Has to finish before the server starts, since "data" is the storage path the server is given
    // below.
    const Run blocks
        = run("/usr/bin/promtool", {"tsdb", "create-blocks-from", "openmetrics", "week.om", "data"},
              m_dir.path());
    QVERIFY2(blocks.status == 0, blocks.err.constData() + blocks.out);

    QFile config(m_dir.filePath("prometheus.yml"));
    QVERIFY(config.open(QIODevice::WriteOnly));
    // Without scrape_configs the server collects nothing, so its storage holds what promtool
    // wrote.
    config.write("global:\n  scrape_interval: 1m\n");
    config.close();
    const quint16 port = freePort();
    m_url = QStringLiteral("http://127.0.0.1:%1").arg(port);
    m_prometheus.setWorkingDirectory(m_dir.path());
    // One readAll() then returns the whole log for the failure message below.
    m_prometheus.setProcessChannelMode(QProcess::MergedChannels);
    // Thirty days of retention is well above the eight days in the blocks, so none of them expires
    // during the test.
    m_prometheus.start("/usr/bin/prometheus",
                       {"--config.file=prometheus.yml", "--storage.tsdb.path=data",
                        "--storage.tsdb.retention.time=30d",
                        QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(port)});
    QVERIFY(m_prometheus.waitForStarted());
    // Ready once it has read its storage.
    QNetworkAccessManager manager;
    bool ready = false;
    // Up to 120 tries with half a second between them, so a slow start gets about a minute. A
    // refused connection has no HTTP status, which reads as 0 and counts as not ready.
    for (int i = 0; i < 120 && !ready; ++i) {
        QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(m_url + "/-/ready")));
        // Waits by running the event loop, without which the reply would make no progress.
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 5000);
        ready = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
        reply->deleteLater();
        if (!ready)
            QTest::qWait(500);
    }
    QVERIFY2(ready, m_prometheus.readAll().right(2000).constData());

    QFile truth(m_dir.filePath("truth.csv"));
    QVERIFY(truth.open(QIODevice::ReadOnly));
    truth.readLine();
    while (!truth.atEnd())
        m_truth << QString::fromUtf8(truth.readLine().trimmed()).split(',');
}

void TestAssessPrometheus::cleanupTestCase()
{
    // Also reached when initTestCase failed before the server was started, hence the check of the
    // state.
    if (m_prometheus.state() != QProcess::NotRunning) {
        m_prometheus.terminate();
        if (!m_prometheus.waitForFinished(10'000))
            m_prometheus.kill();
    }
}

void TestAssessPrometheus::verdictsAndRatesFromPrometheus()
{
    const Run r = run(QStringLiteral(CO2CTL_PATH),
                      {"assess", "--format", "json", "--labels", "rooms.csv", "--prometheus", m_url,
                       "--report", "prometheus.html"},
                      m_dir.path());
    QVERIFY2(r.err.isEmpty(), r.err.constData());
    // Here 1 comes with rows and an empty stderr; a server that cannot be reached gives 3 instead,
    // as the next test checks.
    QCOMPARE(r.status, 1);
    QHash<QString, QJsonObject> rows;
    for (const QByteArray &line : r.out.split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        // Port and station together make the key. Two rows for one station would overwrite each
        // other and show up as a wrong count below.
        rows.insert(o["port"].toString() + '/' + QString::number(o["station"].toInt()), o);
    }
    QCOMPARE(rows.size(), m_truth.size());
    for (const QStringList &t : std::as_const(m_truth)) {
        const QString where = t[0] + '/' + t[1] + ' ' + t[2];
        const QJsonObject row = rows.value(t[0] + '/' + t[1]);
        QCOMPARE(row["label"].toString(), t[2]);
        QVERIFY2(row["verdict"].toString() == t[9],
                 qPrintable(where + ": " + row["verdict"].toString() + ", not " + t[9]));
        QVERIFY2(row["days"].toInt() >= 6, qPrintable(where));
        const double ach = t[4].toDouble();
        // The tolerance is relative: a room with 2.0/h passes from 1.6/h to 2.4/h.
        QVERIFY2(qAbs(row["ach_per_h"].toDouble() - ach) <= 0.2 * ach,
                 qPrintable(QStringLiteral("%1: %2/h, the room has %3/h")
                                .arg(where)
                                .arg(row["ach_per_h"].toDouble())
                                .arg(ach)));
        // The deviation is compared with the drift just for rows marked "no" in field 8; the
        // others are held to label, verdict, days and rate.
        if (t[8] == QLatin1String("no"))
            QVERIFY2(qAbs(row["deviation_ppm"].toDouble() - t[7].toDouble()) <= 15,
                     qPrintable(QStringLiteral("%1: deviation %2, drift %3")
                                    .arg(where)
                                    .arg(row["deviation_ppm"].toDouble())
                                    .arg(t[7])));
    }
    QVERIFY(QFile::exists(m_dir.filePath("prometheus.html")));
}

void TestAssessPrometheus::aServerThatIsNotThere()
{
    // The port was free a moment ago and nothing listens on it, so the connection is refused at
    // once instead of timing out.
    const QString nobody = QStringLiteral("http://127.0.0.1:%1").arg(freePort());
    const Run r
        = run(QStringLiteral(CO2CTL_PATH), {"assess", "--prometheus", nobody}, m_dir.path());
    QCOMPARE(r.status, 3);
    QVERIFY2(r.err.contains("assess: " + nobody.toUtf8()), r.err.constData());
    QVERIFY2(r.err.contains("refused"), r.err.constData());
}

// A QCoreApplication is enough for the process and network classes, so the test runs without a
// display.
QTEST_GUILESS_MAIN(TestAssessPrometheus)
#include "tst_assess_prometheus.moc"
