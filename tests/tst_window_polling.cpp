#include "window_rig.h"

#include <QEventLoop>
#include <QSignalSpy>
#include <QTimer>

// "循环", the ticks and "停止" in the real window over the fake port. Where timing is not the
// point the period is 60000 ms, so that the timer never fires by itself, and the test runs
// each tick through the timer's own timeout signal.
class tst_window_polling : public QObject
{
    Q_OBJECT

    static QByteArray reply410() { return QByteArray::fromHex("010308019A09C4177000649ADE"); }
    static QByteArray query() { return QByteArray::fromHex("0103000000044409"); }

    static void tick(WindowRig &rig)
    {
        QVERIFY(QMetaObject::invokeMethod(&rig.window->pollTimer(), "timeout"));
    }
    // An operator who keeps a message open for ms milliseconds.
    static void readSlowly(int ms)
    {
        QEventLoop reading;
        QTimer::singleShot(ms, &reading, &QEventLoop::quit);
        reading.exec();
    }
    static void startPolling(WindowRig &rig, const QString &period)
    {
        rig.setText("txtTimerSet", period);
        rig.click("cmdOneM");
    }

private slots:
    void startResetsBothCountersAndSetsTheInterval()
    {
        WindowRig rig;
        rig.open();
        startPolling(rig, QStringLiteral("60000"));
        QCOMPARE(rig.text("lblCounter"), QStringLiteral("1"));
        QCOMPARE(rig.text("lblErrCounter"), QStringLiteral("1"));
        tick(rig);
        QCOMPARE(rig.text("lblCounter"), QStringLiteral("2"));
        QCOMPARE(rig.port.writes(), QList<QByteArray>{query()});
        rig.port.feed(reply410());
        QCOMPARE(rig.text("lblErrCounter"), QStringLiteral("2"));
        QCOMPARE(rig.text("txtValue_0"), QStringLiteral("410"));

        // Again while polling: counters from 1, the new period rounded halves to even.
        startPolling(rig, QStringLiteral("51.5"));
        QCOMPARE(rig.text("lblCounter"), QStringLiteral("1"));
        QCOMPARE(rig.text("lblErrCounter"), QStringLiteral("1"));
        QCOMPARE(rig.window->link().recvCount(), 1);
        QCOMPARE(rig.window->pollTimer().interval(), 52);
        QVERIFY(rig.window->pollTimer().isActive());
        QVERIFY(rig.notifier.notices.isEmpty());
    }

    void refusedPeriodKeepsPollingAtTheOldInterval_data()
    {
        QTest::addColumn<QString>("period");
        QTest::addColumn<QString>("message");
        QTest::newRow("letters") << "abc"
                                 << "你输入的定时时长格式有误，应该为数字，值范围为100-60000!";
        QTest::newRow("60001") << "60001"
                               << "你输入的定时时长格式有误，应该为数字，值范围为50-60000!";
    }
    void refusedPeriodKeepsPollingAtTheOldInterval()
    {
        QFETCH(QString, period);
        QFETCH(QString, message);
        WindowRig rig;
        rig.open();
        startPolling(rig, QStringLiteral("60000"));
        tick(rig);
        tick(rig);
        rig.port.feed(reply410());
        startPolling(rig, period);
        QCOMPARE(rig.notifier.texts(), QStringList{message});
        QCOMPARE(rig.notifier.notices.first().title, QString());
        QCOMPARE(rig.notifier.notices.first().icon, app::NoticeIcon::None);
        QCOMPARE(rig.text("lblCounter"), QStringLiteral("1"));
        QCOMPARE(rig.text("lblErrCounter"), QStringLiteral("1"));
        QVERIFY(rig.window->pollTimer().isActive());
        QCOMPARE(rig.window->pollTimer().interval(), 60000);
    }

    void refusedPeriodLeavesTheTimerStopped()
    {
        WindowRig rig;
        rig.open();
        startPolling(rig, QStringLiteral("49.9"));
        QCOMPARE(rig.notifier.notices.size(), 1);
        QVERIFY(!rig.window->pollTimer().isActive());
    }

    void sendCounterRollsOverAfter65535()
    {
        WindowRig rig;
        rig.open();
        startPolling(rig, QStringLiteral("60000"));
        rig.w<QLabel>("lblCounter")->setText(QStringLiteral("65535"));
        tick(rig);
        QCOMPARE(rig.text("lblCounter"), QStringLiteral("65536"));
        tick(rig);
        QCOMPARE(rig.text("lblCounter"), QStringLiteral("1"));
        QCOMPARE(rig.port.writes().size(), 2);
    }

    // No comm.set: no port chosen, CommOpened false. Ticks mend the count and roll the
    // counter over, and do nothing else.
    void ticksIdleWithoutAPort()
    {
        WindowRig rig(std::nullopt);
        rig.open();
        QVERIFY(!rig.window->link().commOpened());
        startPolling(rig, QStringLiteral("60000"));
        rig.setText("txtDataLength", QStringLiteral("x"));
        rig.w<QLabel>("lblCounter")->setText(QStringLiteral("65536"));
        tick(rig);
        QCOMPARE(rig.text("txtDataLength"), QStringLiteral("1"));
        QCOMPARE(rig.text("lblCounter"), QStringLiteral("0"));
        tick(rig);
        QCOMPARE(rig.text("lblCounter"), QStringLiteral("0"));
        QVERIFY(rig.port.writes().isEmpty());
        QVERIFY(rig.notifier.notices.isEmpty());
    }

    void nonNumericCountBecomesOneBeforeTheQuery()
    {
        WindowRig rig;
        rig.open();
        startPolling(rig, QStringLiteral("60000"));
        rig.setText("txtDataLength", QStringLiteral("abc"));
        tick(rig);
        QCOMPARE(rig.text("txtDataLength"), QStringLiteral("1"));
        QCOMPARE(rig.port.writes(), QList<QByteArray>{QByteArray::fromHex("010300000001840A")});
        QVERIFY(rig.notifier.notices.isEmpty());
    }

    // The real timer at 50 ms: a tick's query refuses the station and the operator reads the
    // box for 2 s. No second box, no count meanwhile, and polling has stopped once it closes.
    void refusedFieldStopsPolling()
    {
        WindowRig rig;
        rig.open();
        QString counterWhenShown;
        rig.notifier.onNotify = [&] {
            counterWhenShown = rig.text("lblCounter");
            readSlowly(2000);
        };
        rig.setText("txtStationID", QString());
        startPolling(rig, QStringLiteral("50"));
        // The box opens and closes inside the tick, so a notice seen here is a box closed.
        QTRY_VERIFY_WITH_TIMEOUT(!rig.notifier.notices.isEmpty(), 15000);
        QVERIFY(!rig.window->pollTimer().isActive());
        QCOMPARE(rig.notifier.texts(), QStringList{QStringLiteral("你输入的设备地址格式有误!")});
        QCOMPARE(counterWhenShown, QStringLiteral("2"));
        QCOMPARE(rig.text("lblCounter"), QStringLiteral("2"));
        QCOMPARE(rig.text("lblErrCounter"), QStringLiteral("1"));
        QVERIFY(rig.port.writes().isEmpty());
        QVERIFY(rig.window->link().commOpened());
    }

    // The operator's own box while polling at 50 ms (a refused period, read for 2 s): the
    // timer fires into its event loop, yet no tick counts or sends; polling goes on after.
    void noTickWhileAnotherBoxIsOpen()
    {
        WindowRig rig;
        rig.open();
        startPolling(rig, QStringLiteral("50"));
        QTRY_VERIFY_WITH_TIMEOUT(rig.port.writes().size() >= 2, 15000);

        QSignalSpy timeouts(&rig.window->pollTimer(), &QTimer::timeout);
        int timeoutsWhileShown = 0;
        qsizetype writesWhenShown = -1;
        QString countersWhenClosed;
        rig.notifier.onNotify = [&] {
            writesWhenShown = rig.port.writes().size();
            readSlowly(2000);
            timeoutsWhileShown = timeouts.size();
            countersWhenClosed = rig.text("lblErrCounter") + '/' + rig.text("lblCounter");
        };
        startPolling(rig, QStringLiteral("abc"));

        qInfo("timer fired %d times while the box was open", timeoutsWhileShown);
        QVERIFY(timeoutsWhileShown > 0); // else this test proves nothing
        QCOMPARE(countersWhenClosed, QStringLiteral("1/1"));
        QCOMPARE(rig.port.writes().size(), writesWhenShown);
        QCOMPARE(rig.notifier.notices.size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(rig.port.writes().size() > writesWhenShown, 15000);
        QCOMPARE(rig.window->pollTimer().interval(), 50);
        rig.click("cmdStopOnce");
    }

    // The adapter is pulled while polling: one message, then idle ticks with the timer still
    // on; choosing the port again brings the queries back without "循环".
    void closedPortIdlesUntilThePortIsChosenAgain()
    {
        WindowRig rig;
        rig.open();
        startPolling(rig, QStringLiteral("60000"));
        tick(rig);
        QCOMPARE(rig.port.writes().size(), 1);

        rig.port.unplug();
        tick(rig);
        QCOMPARE(rig.notifier.texts(),
                 QStringList{QStringLiteral("打开串口出错，请确定串口是否已被占用")});
        QVERIFY(!rig.window->link().commOpened());
        QCOMPARE(rig.lampInFront(), QStringLiteral("imgNotConnected"));
        QCOMPARE(rig.text("lblCounter"), QStringLiteral("3"));
        tick(rig);
        tick(rig);
        QCOMPARE(rig.notifier.notices.size(), 1);
        QCOMPARE(rig.text("lblCounter"), QStringLiteral("3"));
        QVERIFY(rig.window->pollTimer().isActive());

        auto *combo = rig.w<QComboBox>("Combo1");
        emit combo->activated(combo->currentIndex()); // the operator picks the port again
        QVERIFY(rig.port.isOpen());
        QVERIFY(rig.window->link().commOpened());
        tick(rig);
        QCOMPARE(rig.text("lblCounter"), QStringLiteral("4"));
        QCOMPARE(rig.port.writes(), (QList<QByteArray>{query(), query()}));
        QCOMPARE(rig.lampInFront(), QStringLiteral("ImgYellow"));
        QCOMPARE(rig.notifier.notices.size(), 1);
    }

    // "停止" touches neither counters nor port; a late reply is still shown.
    void stopOnlyStopsTheTimer()
    {
        WindowRig rig;
        rig.open();
        startPolling(rig, QStringLiteral("60000"));
        tick(rig);
        rig.click("cmdStopOnce");
        QVERIFY(!rig.window->pollTimer().isActive());
        QCOMPARE(rig.text("lblCounter"), QStringLiteral("2"));
        QCOMPARE(rig.text("lblErrCounter"), QStringLiteral("1"));
        QVERIFY(rig.window->link().commOpened());
        rig.port.feed(reply410());
        QCOMPARE(rig.text("txtValue_0"), QStringLiteral("410"));
        QCOMPARE(rig.text("lblErrCounter"), QStringLiteral("2"));
    }

    // The real timer: polling runs by itself, one request per tick, no waiting for replies.
    void pollsByItself()
    {
        WindowRig rig;
        rig.open();
        startPolling(rig, QStringLiteral("50"));
        QTRY_VERIFY_WITH_TIMEOUT(rig.port.writes().size() >= 5, 15000);
        QCOMPARE(rig.text("lblCounter"), QString::number(rig.port.writes().size() + 1));
        for (const QByteArray &sent : rig.port.writes())
            QCOMPARE(sent, query());
        QVERIFY(rig.notifier.notices.isEmpty());
        rig.click("cmdStopOnce");
    }
};

QTEST_MAIN(tst_window_polling)
#include "tst_window_polling.moc"
