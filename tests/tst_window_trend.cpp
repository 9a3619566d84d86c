#include "file_size_limit.h"
#include "modbus/frame.h"
#include "trend/trend_controller.h"
#include "trend/trend_plot.h"
#include "trend/trend_plots.h"
#include "trend/trend_window.h"
#include "window_rig.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QImageReader>
#include <QMenu>
#include <QRegularExpression>
#include <QSignalSpy>

using module::Quantity;

// The trend window and the recording as the operator reaches them from the main window,
// over the fake port: the context menu, Ctrl+T and Ctrl+R, points from every decoded reply,
// a line for every reply, a recording that fails, and a main window that stays as it was.
class tst_window_trend : public QObject
{
    Q_OBJECT

    static QByteArray reply410() { return QByteArray::fromHex("010308019A09C4177000649ADE"); }
    static QByteArray badCrc() { return QByteArray::fromHex("010308019A09C4177000649ADF"); }

    // The window shown and active, so that its shortcuts work.
    static app::frmMain &openShown(WindowRig &rig)
    {
        app::frmMain &window = rig.open();
        window.show();
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window))
            qFatal("the main window did not become active");
        return window;
    }

    // "单次" and the module's answer.
    static void queryAnswered(WindowRig &rig, const QByteArray &reply)
    {
        rig.click("comDoOnce");
        rig.port.feed(reply);
    }

    static void tick(WindowRig &rig)
    {
        QVERIFY(QMetaObject::invokeMethod(&rig.window->pollTimer(), "timeout"));
    }

    // The recording goes to path without a dialog.
    static void recordTo(WindowRig &rig, const QString &path)
    {
        rig.window->trend().setSavePathChooser(
            [path](const QString &, const QString &, const QString &) { return path; });
    }

    static QByteArray contentOf(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // The context menu a right click on the control opens, or none.
    static QMenu *rightClick(QWidget *control)
    {
        const QPoint at(3, 3);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, control->mapToGlobal(at));
        QApplication::sendEvent(control, &event);
        return qobject_cast<QMenu *>(QApplication::activePopupWidget());
    }

    static QStringList texts(const QMenu *menu)
    {
        QStringList t;
        for (const QAction *a : menu->actions())
            t << a->text();
        return t;
    }

    static QAction *action(const QMenu *menu, const QString &text)
    {
        for (QAction *a : menu->actions()) {
            if (a->text() == text)
                return a;
        }
        qFatal("no menu entry %s", qPrintable(text));
    }

    static QPushButton *button(QWidget *window, const QString &text)
    {
        for (QPushButton *b : window->findChildren<QPushButton *>()) {
            if (b->text() == text)
                return b;
        }
        qFatal("no button %s", qPrintable(text));
    }

    // Where every named control of the main window is and what it shows.
    static QStringList looks(const app::frmMain &window)
    {
        QStringList all;
        for (const QWidget *w : window.findChildren<QWidget *>()) {
            if (w->objectName().isEmpty() || w->objectName().startsWith(u"qt_"))
                continue;
            const QRect g = w->geometry();
            all << QStringLiteral("%1 %2,%3 %4x%5 %6 %7")
                       .arg(w->objectName())
                       .arg(g.x())
                       .arg(g.y())
                       .arg(g.width())
                       .arg(g.height())
                       .arg(w->isVisible())
                       .arg(shownText(w).value_or(QString()));
        }
        return all;
    }

private slots:
    void ctrlTOpensTheTrendWindow()
    {
        WindowRig rig;
        app::frmMain &window = openShown(rig);
        QVERIFY(!window.trend().trendWindow());
        QTest::keyClick(&window, Qt::Key_T, Qt::ControlModifier);
        app::TrendWindow *trend = window.trend().trendWindow();
        QVERIFY(trend);
        QVERIFY(trend->isVisible());
        QCOMPARE(trend->windowTitle(), QStringLiteral("趋势图 - co2tool"));
        // A window of its own, not modal, not inside the main window.
        QVERIFY(trend->isWindow());
        QVERIFY(!trend->parentWidget());
        QCOMPARE(trend->windowModality(), Qt::NonModal);
        QVERIFY(!trend->testAttribute(Qt::WA_QuitOnClose));

        // Closed, it keeps its data; opened again, it is the same window.
        queryAnswered(rig, reply410());
        QVERIFY(trend->close());
        QVERIFY(!trend->isVisible());
        queryAnswered(rig, reply410());
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(&window, Qt::Key_T, Qt::ControlModifier);
        QCOMPARE(window.trend().trendWindow(), trend);
        QVERIFY(trend->isVisible());
        QCOMPARE(window.trend().history().size(), 2);
        trend->refreshNow();
        QCOMPARE(trend->plots().pointsShown(Quantity::Co2), 1); // equal values, one column
        QCOMPARE(window.trend().history().statistics(Quantity::Co2, trend->shownRange()).count, 2);
    }

    // Anywhere on the window's background or its frames, and on what lies on them without a
    // menu of its own.
    void contextMenuOnBackgroundAndFrames_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("background") << "frmMain";
        QTest::newRow("frame") << "Frame10";
        QTest::newRow("frame under the value panel") << "Frame2";
        QTest::newRow("value panel") << "PictureShow";
        QTest::newRow("label in a frame") << "Label8_0";
        QTest::newRow("traces' frame") << "Frame1";
    }
    void contextMenuOnBackgroundAndFrames()
    {
        QFETCH(QString, control);
        WindowRig rig;
        app::frmMain &window = openShown(rig);
        QWidget *target = control == u"frmMain" ? &window : rig.w(qPrintable(control));
        QMenu *menu = rightClick(target);
        QVERIFY(menu);
        QCOMPARE(texts(menu), QStringList({QStringLiteral("趋势图"), QStringLiteral("开始记录…")}));
        QCOMPARE(menu->actions().at(0)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
        QCOMPARE(menu->actions().at(1)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
        action(menu, QStringLiteral("趋势图"))->trigger();
        menu->close();
        QVERIFY(window.trend().trendWindow());
        QVERIFY(window.trend().trendWindow()->isVisible());
    }

    // The menu names the recording's next step; Ctrl+R does the same as the entry.
    void recordingFromTheMenuAndCtrlR()
    {
        WindowRig rig;
        app::frmMain &window = openShown(rig);
        const QString path = rig.dir.filePath(QStringLiteral("co2.csv"));
        QStringList suggested;
        window.trend().setSavePathChooser(
            [&](const QString &, const QString &suggestedPath, const QString &) {
                suggested << suggestedPath;
                return path;
            });
        QMenu *menu = rightClick(rig.w("Frame11"));
        QVERIFY(menu);
        action(menu, QStringLiteral("开始记录…"))->trigger();
        menu->close();
        QVERIFY(window.trend().isRecording());
        QCOMPARE(suggested.size(), 1);
        QVERIFY2(QRegularExpression(QStringLiteral("/co2-\\d{8}-\\d{6}\\.csv$"))
                     .match(suggested.first())
                     .hasMatch(),
                 qPrintable(suggested.first()));

        queryAnswered(rig, reply410());
        queryAnswered(rig, badCrc());
        const QList<QByteArray> lines = contentOf(path).split('\n');
        QCOMPARE(lines.size(), 4); // header, two lines, and nothing after the last CR LF
        QCOMPARE(lines[0], QByteArray("time,port,station,co2_ppm,temperature_c,humidity_rh,"
                                      "illuminance_lux,error\r"));
        QVERIFY2(lines[1].endsWith(",COM5,1,410,25.00,60.00,100,\r"), lines[1]);
        QVERIFY2(lines[2].endsWith(",COM5,1,,,,,crc\r"), lines[2]);
        // The reply with the bad CRC is recorded, but adds no point.
        QCOMPARE(window.trend().history().size(), 1);

        menu = rightClick(&window);
        QCOMPARE(texts(menu), QStringList({QStringLiteral("趋势图"), QStringLiteral("停止记录")}));
        menu->close();

        QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier);
        QVERIFY(!window.trend().isRecording());
        queryAnswered(rig, reply410());
        QCOMPARE(contentOf(path).count('\n'), 3);
        QCOMPARE(suggested.size(), 1);

        // Ctrl+R starts one again, from the dialog; a cancelled dialog starts none.
        window.trend().setSavePathChooser(
            [](const QString &, const QString &, const QString &) { return QString(); });
        QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier);
        QVERIFY(!window.trend().isRecording());
        QVERIFY(rig.notifier.notices.isEmpty());
    }

    // The trend window shows the recording: on, its file and the lines written.
    void trendWindowShowsTheRecording()
    {
        WindowRig rig;
        app::frmMain &window = openShown(rig);
        const QString path = rig.dir.filePath(QStringLiteral("co2.csv"));
        recordTo(rig, path);
        window.trend().showTrendWindow();
        app::TrendWindow *trend = window.trend().trendWindow();
        const auto shown = [trend] {
            QStringList all;
            for (const QLabel *label : trend->findChildren<QLabel *>())
                all << label->text();
            return all.join(u'\n');
        };
        QVERIFY(shown().contains(QStringLiteral("未在记录")));
        button(trend, QStringLiteral("开始记录…"))->click();
        queryAnswered(rig, reply410());
        queryAnswered(rig, reply410());
        // The count follows with the next drawing.
        QTRY_VERIFY2(
            shown().contains(
                QStringLiteral("正在记录：%1　已写 2 行").arg(QDir::toNativeSeparators(path))),
            qPrintable(shown()));
        button(trend, QStringLiteral("停止记录"))->click();
        QVERIFY(!window.trend().isRecording());
        QVERIFY2(shown().contains(QStringLiteral("记录已结束")), qPrintable(shown()));
    }

    // A reply for start 1, count 3 carries registers 1-3: temperature, humidity and
    // illuminance by their meaning, whatever the value boxes make of it, and no CO2.
    void pointsByRegisterMeaning()
    {
        WindowRig rig;
        app::frmMain &window = openShown(rig);
        QTest::keyClick(&window, Qt::Key_T, Qt::ControlModifier);
        rig.setText("txtStartID", QStringLiteral("1"));
        rig.setText("txtDataLength", QStringLiteral("3"));
        queryAnswered(rig, modbus::withCrc(QByteArray::fromHex("010306 09C4 1770 0064")));
        // The boxes keep their slot rule: register 1 in the CO2 box.
        QCOMPARE(rig.text("txtValue_0"), QStringLiteral("2500"));

        const record::History &history = window.trend().history();
        QCOMPARE(history.size(), 1);
        const module::Measurement m = history.measurementAt(0);
        QCOMPARE(m.rawOf(Quantity::Co2), std::nullopt);
        QCOMPARE(m.valueOf(Quantity::Temperature), 25.0);
        QCOMPARE(m.valueOf(Quantity::Humidity), 60.0);
        QCOMPARE(m.valueOf(Quantity::Illuminance), 100.0);

        app::TrendWindow *trend = window.trend().trendWindow();
        trend->refreshNow();
        QCOMPARE(trend->plots().pointsShown(Quantity::Co2), 0);
        QCOMPARE(trend->plots().pointsShown(Quantity::Temperature), 1);
        QCOMPARE(trend->plots().pointsShown(Quantity::Humidity), 1);
        QCOMPARE(trend->plots().pointsShown(Quantity::Illuminance), 1);
    }

    // Polling adds a point for every decoded reply; the window shows them while it is open.
    void pollingAddsPoints()
    {
        WindowRig rig;
        app::frmMain &window = openShown(rig);
        QTest::keyClick(&window, Qt::Key_T, Qt::ControlModifier);
        QSignalSpy replies(&window, &app::frmMain::measurementReplied);
        rig.setText("txtTimerSet", QStringLiteral("60000"));
        rig.click("cmdOneM");
        for (int i = 0; i < 5; ++i) {
            tick(rig);
            rig.port.feed(i == 2 ? badCrc() : reply410());
        }
        QCOMPARE(replies.size(), 5);
        QCOMPARE(window.trend().history().size(), 4);
        app::TrendWindow *trend = window.trend().trendWindow();
        trend->refreshNow();
        QVERIFY(trend->plots().pointsShown(Quantity::Co2) > 0);
        const record::SeriesStatistics st
            = window.trend().history().statistics(Quantity::Co2, trend->shownRange());
        QCOMPARE(st.count, 4);
        QCOMPARE(st.mean, 410.0);
    }

    // Pause: the view stands still while points keep arriving, and moves on with the clock
    // again after "继续"; spans end at the clock's now; clear. The clock is the test's.
    void pauseSpansAndClear()
    {
        WindowRig rig;
        app::frmMain &window = openShown(rig);
        qint64 now = QDateTime(QDate(2026, 12, 16), QTime(10, 34, 59, 400)).toMSecsSinceEpoch();
        window.trend().setClock([&now] { return now; });
        window.trend().showTrendWindow();
        app::TrendWindow *trend = window.trend().trendWindow();
        QCOMPARE(trend->span(), record::Span::TenMinutes);
        QCOMPARE(trend->shownRange(), (record::TimeRange{now - 600'000, now}));
        button(trend, QStringLiteral("1 小时"))->click();
        QCOMPARE(trend->shownRange(), (record::TimeRange{now - 3'600'000, now}));
        button(trend, QStringLiteral("1 分钟"))->click();
        QCOMPARE(trend->shownRange(), (record::TimeRange{now - 60'000, now}));

        queryAnswered(rig, reply410());
        QCOMPARE(window.trend().history().timeAt(0), now); // stamped on the same clock
        button(trend, QStringLiteral("暂停"))->click();
        QVERIFY(trend->isPaused());
        const record::TimeRange paused = trend->shownRange();
        now += 30'000;
        queryAnswered(rig, reply410());
        QCOMPARE(trend->shownRange(), paused);
        QCOMPARE(window.trend().history().size(), 2);
        trend->refreshNow();
        QCOMPARE(window.trend().history().statistics(Quantity::Co2, trend->shownRange()).count, 1);
        button(trend, QStringLiteral("继续"))->click();
        QVERIFY(!trend->isPaused());
        QCOMPARE(trend->shownRange(), (record::TimeRange{now - 60'000, now}));
        QCOMPARE(window.trend().history().statistics(Quantity::Co2, trend->shownRange()).count, 2);

        // A minute later the first reading has left the one-minute span, not the hour.
        now += 45'000;
        trend->refreshNow();
        QCOMPARE(trend->plots().pointsShown(Quantity::Co2), 1);
        button(trend, QStringLiteral("1 小时"))->click();
        QCOMPARE(window.trend().history().statistics(Quantity::Co2, trend->shownRange()).count, 2);

        button(trend, QStringLiteral("清除"))->click();
        QVERIFY(window.trend().history().isEmpty());
        QCOMPARE(trend->plots().pointsShown(Quantity::Co2), 0);
    }

    // One instant at the same x in the four plots, whatever their value labels' widths
    // ("1200" beside "25.0"); the same time ticks; the newest reading, at the right edge, is
    // drawn whole: its dot is not cut by the plot area's frame.
    void plotsShareOneTimeAxisAndCutNothing()
    {
        WindowRig rig;
        app::frmMain &window = openShown(rig);
        qint64 now = QDateTime(QDate(2026, 12, 16), QTime(10, 34, 59, 400)).toMSecsSinceEpoch();
        window.trend().setClock([&now] { return now; });
        window.trend().showTrendWindow();
        app::TrendWindow *trend = window.trend().trendWindow();
        QVERIFY(QTest::qWaitForWindowExposed(trend));
        button(trend, QStringLiteral("1 分钟"))->click();
        // CO2 1200 ppm, 25.00 °C, 60.00 %Rh, 100 Lux; then the same 30 s later.
        const QByteArray reply = modbus::withCrc(QByteArray::fromHex("01030804B009C417700064"));
        now -= 30'000;
        queryAnswered(rig, reply);
        now += 30'000;
        queryAnswered(rig, reply);
        trend->refreshNow();

        const app::TrendPlot &co2 = trend->plots().view(Quantity::Co2);
        QStringList ticks;
        for (const app::TimeTick &tick : co2.timeFrame().ticks)
            ticks << tick.label;
        QCOMPARE(ticks, (QStringList{"10:34:00", "10:34:10", "10:34:20", "10:34:30", "10:34:40",
                                     "10:34:50"}));
        for (const Quantity q : module::kQuantities) {
            const app::TrendPlot &plot = trend->plots().view(q);
            QCOMPARE(plot.mapTo(trend, plot.plotArea().topLeft().toPoint()).x(),
                     co2.mapTo(trend, co2.plotArea().topLeft().toPoint()).x());
            QCOMPARE(plot.plotArea().width(), co2.plotArea().width());
            QCOMPARE(plot.timeFrame().ticks, co2.timeFrame().ticks);
            QCOMPARE(plot.pointsShown(), 2);
        }

        // The dot of the reading at now, in the CO2 plot's colour, reaches past the right edge.
        const QImage image = trend->plots().plot(Quantity::Co2)->grab().toImage();
        const QRgb colour = app::TrendPlots::colourOf(Quantity::Co2).rgb();
        int rightmost = -1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixel(x, y) == colour)
                    rightmost = std::max(rightmost, x);
            }
        }
        QVERIFY2(rightmost >= int(co2.plotArea().right()) + 1,
                 qPrintable(QStringLiteral("rightmost %1, plot area ends at %2")
                                .arg(rightmost)
                                .arg(co2.plotArea().right())));
    }

    void savesThePictureAsPng()
    {
        WindowRig rig;
        app::frmMain &window = openShown(rig);
        window.trend().showTrendWindow();
        app::TrendWindow *trend = window.trend().trendWindow();
        QVERIFY(QTest::qWaitForWindowExposed(trend));
        queryAnswered(rig, reply410());
        const QString path = rig.dir.filePath(QStringLiteral("trend.png"));
        recordTo(rig, path);
        button(trend, QStringLiteral("保存为 PNG…"))->click();
        QImageReader png(path);
        QCOMPARE(png.format(), QByteArray("png"));
        QCOMPARE(png.size(), trend->size() * trend->devicePixelRatio());

        QVERIFY(QDir(rig.dir.path()).mkdir(QStringLiteral("taken.png")));
        recordTo(rig, rig.dir.filePath(QStringLiteral("taken.png")));
        button(trend, QStringLiteral("保存为 PNG…"))->click();
        QCOMPARE(rig.notifier.notices.size(), 1);
        QVERIFY2(rig.notifier.notices.first().text.startsWith(QStringLiteral("无法保存图片：")),
                 qPrintable(rig.notifier.notices.first().text));
    }

    // Root may write anywhere, but not to a directory: the recording does not start, and the
    // operator is told why.
    void recordingCannotStart()
    {
        WindowRig rig;
        app::frmMain &window = openShown(rig);
        const QString path = rig.dir.filePath(QStringLiteral("co2.csv"));
        QVERIFY(QDir(rig.dir.path()).mkdir(QStringLiteral("co2.csv")));
        recordTo(rig, path);
        QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier);
        QVERIFY(!window.trend().isRecording());
        QCOMPARE(rig.notifier.notices.size(), 1);
        QVERIFY2(rig.notifier.notices.first().text.startsWith(
                     QStringLiteral("无法开始记录：%1（").arg(QDir::toNativeSeparators(path))),
                 qPrintable(rig.notifier.notices.first().text));
        QCOMPARE(rig.notifier.notices.first().icon, app::NoticeIcon::Exclamation);
    }

#ifdef Q_OS_UNIX
    // The file may not grow past the header and a line and a half. The second line fails:
    // the recording stops, one message says why, no tick runs while it is open, and polling
    // goes on with its points.
    void writeFailureStopsTheRecordingOnly()
    {
        WindowRig rig;
        app::frmMain &window = openShown(rig);
        const QString path = rig.dir.filePath(QStringLiteral("co2.csv"));
        recordTo(rig, path);
        window.trend().showTrendWindow();
        QSignalSpy recording(&window.trend(), &app::TrendController::recordingChanged);
        QVERIFY(QTest::qWaitForWindowActive(window.trend().trendWindow()));
        QTest::keyClick(window.trend().trendWindow(), Qt::Key_R, Qt::ControlModifier);
        QVERIFY(window.trend().isRecording());

        rig.setText("txtTimerSet", QStringLiteral("60000"));
        rig.click("cmdOneM");
        tick(rig);
        rig.port.feed(reply410());
        const QByteArray firstLines = contentOf(path);
        QCOMPARE(firstLines.count('\n'), 2);
        const qsizetype line = firstLines.size() - firstLines.indexOf('\n') - 1;

        qsizetype writesWhileShown = -1;
        rig.notifier.onNotify = [&] {
            const qsizetype before = rig.port.writes().size();
            tick(rig); // the timer fires while the operator reads the message
            writesWhileShown = rig.port.writes().size() - before;
        };
        {
            FileSizeLimit limit(rlim_t(firstLines.size() + line / 2));
            tick(rig);
            rig.port.feed(reply410());
        }
        QVERIFY(!window.trend().isRecording());
        QTRY_COMPARE(rig.notifier.notices.size(), 1);
        const RecordingNotifier::Notice notice = rig.notifier.notices.first();
        QVERIFY2(
            notice.text.startsWith(
                QStringLiteral("记录已停止：无法写入 %1（").arg(QDir::toNativeSeparators(path))),
            qPrintable(notice.text));
        QCOMPARE(notice.icon, app::NoticeIcon::Exclamation);
        QCOMPARE(writesWhileShown, 0);
        QCOMPARE(recording.size(), 2); // started, stopped
        QCOMPARE(contentOf(path), firstLines);

        // Polling goes on: the readings reach the trend, no further message.
        rig.notifier.onNotify = nullptr;
        for (int i = 0; i < 3; ++i) {
            tick(rig);
            rig.port.feed(reply410());
        }
        QCOMPARE(window.trend().history().size(), 5);
        QVERIFY(rig.window->pollTimer().isActive());
        QCOMPARE(rig.text("txtValue_0"), QStringLiteral("410"));
        QCOMPARE(rig.notifier.notices.size(), 1);
        QCOMPARE(contentOf(path), firstLines);
    }
#endif

    // The trend, its menu and the recording add nothing to the main window and move none of
    // its controls.
    void mainWindowStaysAsItWas()
    {
        WindowRig rig;
        app::frmMain &window = openShown(rig);
        const QStringList before = looks(window);
        recordTo(rig, rig.dir.filePath(QStringLiteral("co2.csv")));
        QMenu *menu = rightClick(rig.w("Frame7"));
        action(menu, QStringLiteral("趋势图"))->trigger();
        menu->close();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier);
        QVERIFY(window.trend().isRecording());
        QCOMPARE(looks(window), before);
        QCOMPARE(window.size(), QSize(834, 653));
    }
};

QTEST_MAIN(tst_window_trend)
#include "tst_window_trend.moc"
