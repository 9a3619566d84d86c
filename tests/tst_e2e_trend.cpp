#include "record/table_rows.h"
#include "sim_bench.h"
#include "trend/trend_controller.h"
#include "trend/trend_plots.h"
#include "trend/trend_window.h"

#include <QSignalSpy>

using module::Quantity;

// The trend and the recording end to end: the real window polling co2sim (drifting
// measurements) at 50 ms over the Qt backend, the trend window open at 10 minutes and the
// recording on. Every reply decoded is one line of the file and one point of the trend.
class tst_e2e_trend : public QObject
{
    Q_OBJECT

    static constexpr int kPeriodMs = 50;
    static constexpr int kSeconds = 20;

private slots:
    void everyDecodedReplyIsOneLineAndOnePoint()
    {
        SimBench bench(QByteArray("4,19200\r\n"), QStringLiteral("COM4"), {});
        QVERIFY(bench.open());
        SimWindowRig &rig = bench.rig;
        app::frmMain &window = *rig.window;
        app::TrendController &trend = window.trend();
        const QString path = rig.dir.filePath(QStringLiteral("co2.csv"));
        trend.setSavePathChooser(
            [path](const QString &, const QString &, const QString &) { return path; });

        window.show();
        trend.showTrendWindow();
        app::TrendWindow *trendWindow = trend.trendWindow();
        QVERIFY(QTest::qWaitForWindowExposed(trendWindow));
        QCOMPARE(trendWindow->span(), record::Span::TenMinutes);
        trend.startRecording();
        QVERIFY(trend.isRecording());

        QSignalSpy replies(&window, &app::frmMain::measurementReplied);
        rig.setText("txtTimerSet", QString::number(kPeriodMs));
        rig.click("cmdOneM");
        runEventLoopFor(kSeconds * 1000);
        rig.click("cmdStopOnce");
        // The last request may still be on its way to the module, its reply on the way back.
        const int sent = rig.text("lblCounter").toInt() - 1;
        QTRY_COMPARE_WITH_TIMEOUT(int(bench.sim.loggedRequests().size()), sent, 15000);
        (void) QTest::qWaitFor([&] { return replies.size() >= sent; }, 5000);
        trend.stopRecording();

        int decoded = 0;
        for (const QList<QVariant> &reply : replies)
            decoded += reply.at(1).toBool();
        qInfo("%d s at %d ms: %d requests, %lld replies, %d decoded, %lld points, %lld lines",
              kSeconds, kPeriodMs, sent, replies.size(), decoded, trend.history().size(),
              trend.recorder().linesWritten());
        QVERIFY2(sent >= kSeconds * 1000 / kPeriodMs / 4, qPrintable(QString::number(sent)));
        // A tick that comes before the reply to the last one replaces its request (the
        // window's rule), which a loaded machine can make happen now and then: the point
        // here is what becomes of the replies that do arrive.
        QVERIFY2(decoded >= sent * 9 / 10, qPrintable(QString::number(decoded)));

        // One line per reply, one point per decoded reply, in the same order: a line with a
        // CRC error has no point; every other line is the reading of the next point, its time
        // to the millisecond and, when it has no error, its four values.
        const record::History &history = trend.history();
        QCOMPARE(history.size(), decoded);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QList<QByteArray> lines = file.readAll().split('\n');
        QCOMPARE(lines.takeLast(), QByteArray()); // the last line ends with CR LF too
        QCOMPARE(lines.takeFirst(), record::csvHeader(record::readingColumns()).chopped(1));
        QCOMPARE(lines.size(), replies.size());
        QCOMPARE(trend.recorder().linesWritten(), lines.size());
        qsizetype point = 0;
        for (const QByteArray &line : std::as_const(lines)) {
            if (line.endsWith(",crc\r"))
                continue;
            QVERIFY2(point < history.size(), line.constData());
            const QString time
                = record::isoTime(QDateTime::fromMSecsSinceEpoch(history.timeAt(point)));
            const module::Measurement m = history.measurementAt(point++);
            if (line.endsWith(",malformed\r")) {
                QVERIFY2(line.startsWith(time.toUtf8()), line.constData());
                continue;
            }
            QStringList values;
            for (const Quantity q : module::kQuantities)
                values << m.textOf(q);
            QCOMPARE(QString::fromUtf8(line),
                     QStringLiteral("%1,COM4,1,%2,\r").arg(time, values.join(u',')));
        }
        QCOMPARE(point, history.size());

        // The window shows them: every plot has points, the statistics count them all.
        trendWindow->refreshNow();
        for (const Quantity q : module::kQuantities) {
            QVERIFY(trendWindow->plots().pointsShown(q) > 0);
            QCOMPARE(history.statistics(q, trendWindow->shownRange()).count, decoded);
        }
        QVERIFY(rig.notifier.notices.isEmpty());
    }
};

QTEST_MAIN(tst_e2e_trend)
#include "tst_e2e_trend.moc"
