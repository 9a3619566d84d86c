#include "measurement_drift.h"
#include "sim_bench.h"
#include "trend/trend_controller.h"
#include "trend/trend_plots.h"
#include "trend/trend_window.h"

#include <QElapsedTimer>
#include <QImage>

using module::Quantity;

// The trend window as an X server shows it after 75 minutes of readings with the recording
// on, at each span, saved beside CO2_TREND_SCREENSHOT (trend.png at the top of the build
// tree: one minute; trend-10min.png, trend-1h.png, trend-all.png) so that anyone can look at
// them. Run under Xvfb.
//
// The trend runs on the test's clock: the readings of those 75 minutes come from co2sim's own
// drift model, one sensor step a second, read every 100 ms and handed to the trend as the
// window hands a decoded reply, each stamped on the clock moved on by 100 ms. Then the real
// co2sim, holding the model's last values, is polled for a second, the clock running on from
// there: its replies are the newest points, through the serial port, the window and the
// recording as in use.
class tst_trend_screenshot : public QObject
{
    Q_OBJECT

    static constexpr qint64 kFedMs = 75 * 60'000;
    static constexpr qint64 kReadEveryMs = 100;

    static QString shotPath(const QString &suffix)
    {
        QString path = QStringLiteral(CO2_TREND_SCREENSHOT);
        return path.insert(path.size() - 4, suffix);
    }

private slots:
    void savesTheTrendAtEachSpan()
    {
        // 75 minutes of the drift model, as the window would have read it.
        const qint64 start
            = QDateTime::currentMSecsSinceEpoch() / 60'000 * 60'000 - kFedMs + 23'400;
        sim::MeasurementDrift drift(27);
        sim::RegisterMap registers;
        QList<record::Reading> fed;
        for (qint64 t = 0; t < kFedMs; t += kReadEveryMs) {
            if (t % 1000 == 0)
                drift.step(registers);
            record::Reading r;
            r.time = QDateTime::fromMSecsSinceEpoch(start + t);
            r.port = QStringLiteral("COM4");
            r.station = 1;
            for (const Quantity q : module::kQuantities)
                r.measurement.raw[std::size_t(q)] = registers.value(q);
            fed << r;
        }
        QStringList last;
        for (const Quantity q : module::kQuantities)
            last << QString::number(registers.value(q));

        SimBench bench(QByteArray("4,19200\r\n"), QStringLiteral("COM4"),
                       {QStringLiteral("--fixed"), last.join(u',')});
        QVERIFY(bench.open());
        SimWindowRig &rig = bench.rig;
        app::frmMain &window = *rig.window;
        app::TrendController &trend = window.trend();
        qint64 now = start;
        QElapsedTimer running; // once the fed readings are in, the clock runs from their end
        trend.setClock([&] { return running.isValid() ? now + running.elapsed() : now; });
        // The name the dialog would suggest, in the test's own folder.
        const QString path = rig.dir.filePath(
            QFileInfo(app::TrendController::suggestedRecordingPath(trend.now())).fileName());
        trend.setSavePathChooser(
            [path](const QString &, const QString &, const QString &) { return path; });

        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        trend.showTrendWindow();
        app::TrendWindow *trendWindow = trend.trendWindow();
        QVERIFY(QTest::qWaitForWindowExposed(trendWindow));
        trend.startRecording();
        QVERIFY(trend.isRecording());
        for (const record::Reading &r : std::as_const(fed)) {
            now = r.time.toMSecsSinceEpoch();
            trend.take(r, true);
        }
        now += kReadEveryMs;
        running.start();

        const qsizetype fedCount = trend.history().size();
        rig.setText("txtTimerSet", QString::number(kReadEveryMs));
        rig.click("cmdOneM");
        QTRY_VERIFY_WITH_TIMEOUT(trend.history().size() >= fedCount + 8, 10'000);
        rig.click("cmdStopOnce");
        runEventLoopFor(200); // the last reply
        QCOMPARE(trend.recorder().linesWritten(), trend.history().size());

        const std::array<std::pair<record::Span, QString>, 4> spans{{
            {record::Span::OneMinute, QString()},
            {record::Span::TenMinutes, QStringLiteral("-10min")},
            {record::Span::OneHour, QStringLiteral("-1h")},
            {record::Span::All, QStringLiteral("-all")},
        }};
        for (const auto &[span, suffix] : spans) {
            trendWindow->setSpan(span);
            for (const Quantity q : module::kQuantities)
                QVERIFY(trendWindow->plots().pointsShown(q) > 0);
            const QImage shot = trendWindow->picture();
            QCOMPARE(shot.size(), trendWindow->size() * trendWindow->devicePixelRatio());
            QVERIFY2(shot.save(shotPath(suffix)), qPrintable(shotPath(suffix)));
        }
        qInfo("trend window saved as %s and beside it (%lld readings, %lld lines recorded)",
              CO2_TREND_SCREENSHOT, qlonglong(trend.history().size()),
              qlonglong(trend.recorder().linesWritten()));
        trend.stopRecording();
        QVERIFY(rig.notifier.notices.isEmpty());
    }
};

QTEST_MAIN(tst_trend_screenshot)
#include "tst_trend_screenshot.moc"
