#include "sim_bench.h"
#include "window_messages.h"

#include <QElapsedTimer>
#include <QSet>
#include <QSignalSpy>

// Cyclic polling end to end: the real window, its timer and its serial line against
// co2sim with drifting measurements on a pseudo-terminal linked as COM4.
class tst_e2e_polling : public QObject
{
    Q_OBJECT

    static constexpr char kQuery[] = "01 03 00 00 00 04 44 09";
    static constexpr int kPeriodMs = 50;

    // What the window made of the replies. The link turns the lamp green (state Answered) right after a
    // reply was decoded, so each green is one decoded reply, with the receive trace and the
    // value boxes as that reply left them.
    class ReplyWatch
    {
    public:
        explicit ReplyWatch(SimWindowRig &rig)
        {
            m_connection = QObject::connect(&rig.window->link(), &comlink::SerialLink::stateChanged,
                                            [this, &rig](comlink::LinkState state) {
                                                if (state == comlink::LinkState::Answered)
                                                    onDecoded(rig);
                                            });
        }
        ~ReplyWatch() { QObject::disconnect(m_connection); }

        int decoded = 0;
        QSet<QString> readings;  // the four boxes, as one text per decoded reply
        QStringList misreadings; // a CO2 box that differs from register 0 of its reply

    private:
        void onDecoded(const SimWindowRig &rig)
        {
            ++decoded;
            const QByteArray reply = QByteArray::fromHex(rig.text("txtState").toLatin1());
            const QString co2 = rig.text("txtValue_0");
            if (reply.size() < 5
                || co2 != QString::number(quint8(reply[3]) * 256 + quint8(reply[4])))
                misreadings << rig.text("txtState") + QStringLiteral(" shown as ") + co2;
            readings.insert(QStringList{co2, rig.text("txtValue_1"), rig.text("txtValue_2"),
                                        rig.text("txtValue_3")}
                                .join(u'/'));
        }

        QMetaObject::Connection m_connection;
    };

    static void startPolling(SimWindowRig &rig)
    {
        rig.setText("txtTimerSet", QString::number(kPeriodMs));
        rig.click("cmdOneM");
    }
    // The send counter counts from 1 at "循环".
    static int requestsSent(const SimWindowRig &rig) { return rig.text("lblCounter").toInt() - 1; }

private slots:
    // At 50 ms for a few seconds every request reaches the module and every reply is decoded;
    // the boxes follow the module's drift.
    void everyReplyIsDecoded()
    {
        SimBench bench(QByteArray("4,19200\r\n"), QStringLiteral("COM4"), {});
        QVERIFY(bench.open());
        auto &rig = bench.rig;
        comlink::SerialLink &link = rig.window->link();
        ReplyWatch watch(rig);

        const double cpuBefore = procfig::cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        startPolling(rig);
        runEventLoopFor(3000);
        // co2sim's sensor moves once a second; a slow machine polls on until it has moved.
        QTRY_VERIFY_WITH_TIMEOUT(watch.readings.size() >= 2, 30000);
        rig.click("cmdStopOnce");
        const double cpu = procfig::cpuSeconds() - cpuBefore;
        const qint64 ms = wall.elapsed();

        // The last request may still be on its way to the module, its reply on the way back.
        const int sent = requestsSent(rig);
        QTRY_COMPARE_WITH_TIMEOUT(bench.sim.loggedRequests().size(), sent, 15000);
        // A reply short of the count shows in the check below.
        (void) QTest::qWaitFor([&] { return link.recvCount() - 1 >= sent; }, 5000);
        const QStringList logged = bench.sim.loggedRequests();
        const int events = link.recvCount() - 1; // the event counter counts from 1 at "循环"

        qInfo("polling at %d ms for %lld ms: %d requests sent, %lld received by co2sim, %d "
              "receive events, %d replies decoded, %lld different readings; the tool used "
              "%.1f %% of a core (%.3f s CPU)",
              kPeriodMs, ms, sent, logged.size(), events, watch.decoded, watch.readings.size(),
              100 * cpu / (ms / 1000.0), cpu);

        QVERIFY2(sent >= 3000 / kPeriodMs / 4, qPrintable(QString::number(sent))); // sanity
        QCOMPARE(logged, QStringList(sent, QLatin1String(kQuery)));
        QVERIFY2(
            qAbs(events - logged.size()) <= 1,
            qPrintable(QStringLiteral("%1 events, %2 requests").arg(events).arg(logged.size())));
        QVERIFY2(
            qAbs(watch.decoded - logged.size()) <= 1,
            qPrintable(
                QStringLiteral("%1 decoded, %2 requests").arg(watch.decoded).arg(logged.size())));
        QVERIFY2(watch.misreadings.isEmpty(), qPrintable(watch.misreadings.join(u'\n')));
        QCOMPARE(rig.text("lblErrCounter"), QString::number(link.recvCount()));
        QVERIFY(rig.notifier.notices.isEmpty());
        QVERIFY2(cpu < 0.5 * ms / 1000.0, "the tool should idle between ticks"); // sanity
    }

    // The adapter is pulled while polling: one message, ticks idle with the timer on. A
    // module is plugged in on the same link and the port chosen again: the queries resume
    // without "循环".
    void unplugAndReplugWhilePolling()
    {
        constexpr int kRepliesBeforeUnplug = 20;
        SimBench bench(QByteArray("4,19200\r\n"), QStringLiteral("COM4"),
                       {QStringLiteral("--hangup-after"), QString::number(kRepliesBeforeUnplug)});
        QVERIFY(bench.open());
        auto &rig = bench.rig;
        comlink::SerialLink &link = rig.window->link();
        ReplyWatch watch(rig);
        QSignalSpy ticks(&rig.window->pollTimer(), &QTimer::timeout);

        startPolling(rig);
        QTRY_VERIFY_WITH_TIMEOUT(!rig.notifier.notices.isEmpty(), 60000);
        QCOMPARE(rig.notifier.texts(), QStringList{QString::fromUtf16(app::kPortClosedMessage)});
        QVERIFY(!link.commOpened());
        QVERIFY(!rig.window->control().portOpen());
        QCOMPARE(rig.lampInFront(), QStringLiteral("imgNotConnected"));
        QTRY_VERIFY(!bench.sim.isRunning());
        const QString counter = rig.text("lblCounter");
        const int loggedBefore = int(bench.sim.loggedRequests().size());
        const int decodedBefore = watch.decoded;
        qInfo("before the unplug: %d requests sent, %d received by co2sim, %d replies decoded",
              requestsSent(rig), loggedBefore, decodedBefore);
        QVERIFY2(decodedBefore >= kRepliesBeforeUnplug - 1,
                 qPrintable(QString::number(decodedBefore)));

        ticks.clear();
        QTRY_VERIFY_WITH_TIMEOUT(ticks.size() >= 5, 30000);
        QCOMPARE(rig.text("lblCounter"), counter);
        QCOMPARE(rig.notifier.notices.size(), 1);
        QCOMPARE(watch.decoded, decodedBefore);
        QVERIFY(rig.window->pollTimer().isActive());

        SimProcess replugged(rig.dir.path(), QStringLiteral("COM4"), {});
        QVERIFY(replugged.start());
        rig.choose("Combo1", 3); // COM4
        QVERIFY(rig.window->control().portOpen());
        QVERIFY(link.commOpened());
        QTRY_VERIFY_WITH_TIMEOUT(watch.decoded >= decodedBefore + 5, 30000);
        rig.click("cmdStopOnce");
        const int sentAfter = requestsSent(rig) - counter.toInt() + 1;
        QTRY_COMPARE_WITH_TIMEOUT(int(replugged.loggedRequests().size()), sentAfter, 15000);
        qInfo("after the replug: %d requests sent, %d replies decoded", sentAfter,
              watch.decoded - decodedBefore);
        QVERIFY2(watch.misreadings.isEmpty(), qPrintable(watch.misreadings.join(u'\n')));
        QCOMPARE(rig.notifier.notices.size(), 1);
    }
};

QTEST_MAIN(tst_e2e_polling)
#include "tst_e2e_polling.moc"
