#include "sim_bench.h"
#include "trend/trend_controller.h"
#include "trend/trend_plots.h"
#include "trend/trend_window.h"

#include <QImage>

// The trend window as an X server shows it after a minute of polling co2sim (its
// measurements drifting) with the recording on, saved as CO2_TREND_SCREENSHOT (trend.png at
// the top of the build tree) so that anyone can look at it. Run under Xvfb.
class tst_trend_screenshot : public QObject
{
    Q_OBJECT

private slots:
    void savesTheTrendAfterAMinuteOfPolling()
    {
        SimBench bench(QByteArray("4,19200\r\n"), QStringLiteral("COM4"), {});
        QVERIFY(bench.open());
        SimWindowRig &rig = bench.rig;
        frmMain &window = *rig.window;
        TrendController &trend = window.trend();
        // The name the dialog would suggest, in the test's own folder.
        const QString path = rig.dir.filePath(
            QFileInfo(TrendController::suggestedRecordingPath(QDateTime::currentDateTime()))
                .fileName());
        trend.setSavePathChooser(
            [path](const QString &, const QString &, const QString &) { return path; });

        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        trend.showTrendWindow();
        TrendWindow *trendWindow = trend.trendWindow();
        QVERIFY(QTest::qWaitForWindowExposed(trendWindow));
        trendWindow->setSpan(record::Span::OneMinute);
        trend.startRecording();

        rig.setText("txtTimerSet", QStringLiteral("100"));
        rig.click("cmdOneM");
        runEventLoopFor(60'000);
        rig.click("cmdStopOnce");
        runEventLoopFor(300); // the last reply, and the window drawn once more

        QVERIFY(trend.history().size() >= 300);
        for (const module::Quantity q : module::kQuantities)
            QVERIFY(trendWindow->plots().pointsShown(q) > 0);
        const QImage shot = trendWindow->picture();
        QCOMPARE(shot.size(), trendWindow->size() * trendWindow->devicePixelRatio());
        QVERIFY2(shot.save(QStringLiteral(CO2_TREND_SCREENSHOT)), CO2_TREND_SCREENSHOT);
        qInfo("trend window saved as %s (%lld readings, %lld lines recorded)", CO2_TREND_SCREENSHOT,
              qlonglong(trend.history().size()), qlonglong(trend.recorder().linesWritten()));
        trend.stopRecording();
        QVERIFY(rig.notifier.notices.isEmpty());
    }
};

QTEST_MAIN(tst_trend_screenshot)
#include "tst_trend_screenshot.moc"
