#include "sim_bench.h"

// "单次" end to end: the real window and its serial line against co2sim on a
// pseudo-terminal linked as COM4 in the window's directory.
class tst_e2e_query : public QObject
{
    Q_OBJECT

    using Bench = FixedModuleBench;

    static constexpr char16_t kQuery[] = u"01 03 00 00 00 04 44 09 ";

private slots:
    void singleQuery()
    {
        Bench bench;
        QVERIFY(bench.open());
        auto &rig = bench.rig;
        rig.click("comDoOnce");
        QCOMPARE(rig.text("txtCommand"), QString::fromUtf16(kQuery));
        QTRY_COMPARE(rig.text("txtState"), QString::fromUtf16(Bench::kReply));
        Bench::verifyValues(rig);
        QCOMPARE(rig.lampInFront(), QStringLiteral("imgConnected"));
        QCOMPARE(rig.text("lblErrCounter"), QStringLiteral("1"));
        QCOMPARE(bench.sim.loggedRequests(),
                 QStringList{QStringLiteral("01 03 00 00 00 04 44 09")});
        QVERIFY(rig.notifier.notices.isEmpty());
    }

    // However the reply comes in time, the 13th byte raises one receive event and the
    // reply decodes whole.
    void slowOrBrokenUpReplyDecodes_data()
    {
        QTest::addColumn<QStringList>("faults");
        QTest::newRow("chunks of 3, 30 ms apart") << QStringList{"--split", "3:30"};
        QTest::newRow("a byte at a time, 5 ms apart") << QStringList{"--split", "1:5"};
        QTest::newRow("paced at 9600 baud") << QStringList{"--baud", "9600"};
        QTest::newRow("paced at 1200 baud, 100 ms late")
            << QStringList{"--baud", "1200", "--delay", "100"};
        QTest::newRow("paced at 19200 baud in chunks of 4")
            << QStringList{"--baud", "19200", "--split", "4:10"};
    }
    void slowOrBrokenUpReplyDecodes()
    {
        QFETCH(QStringList, faults);
        Bench bench(faults);
        QVERIFY(bench.open());
        auto &rig = bench.rig;
        rig.click("comDoOnce");
        QTRY_COMPARE(rig.text("txtState"), QString::fromUtf16(Bench::kReply));
        Bench::verifyValues(rig);
        QCOMPARE(rig.text("lblErrCounter"), QStringLiteral("1"));
        QCOMPARE(rig.lampInFront(), QStringLiteral("imgConnected"));
    }

    // A reply that reaches the threshold but does not check out is shown, counted and not
    // taken: the boxes keep what they showed (0 after start-up), the lamp stays yellow.
    void untrustedReplyIsShownNotTaken_data()
    {
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<QString>("tracePrefix");
        QTest::newRow("corrupted CRC")
            << QStringList{"--corrupt-crc"} << " 01 03 08 01 9A 09 C4 17 70 00 64 65 DE";
        QTest::newRow("garbage before the reply")
            << QStringList{"--garbage"} << " FF 00 A5 01 03 08 01 9A";
    }
    void untrustedReplyIsShownNotTaken()
    {
        QFETCH(QStringList, faults);
        QFETCH(QString, tracePrefix);
        Bench bench(faults);
        QVERIFY(bench.open());
        auto &rig = bench.rig;
        rig.click("comDoOnce");
        QTRY_VERIFY2(rig.text("txtState").startsWith(tracePrefix),
                     qPrintable(rig.text("txtState")));
        for (const char *box : {"txtValue_0", "txtValue_1", "txtValue_2", "txtValue_3"})
            QCOMPARE(rig.text(box), QStringLiteral("0"));
        QCOMPARE(rig.text("lblErrCounter"), QStringLiteral("1"));
        QCOMPARE(rig.lampInFront(), QStringLiteral("ImgYellow"));
    }

    // No time-out and no retry: a lost reply leaves the yellow lamp until the next query,
    // which works as if nothing had happened.
    void lostReplyThenNextQuery()
    {
        Bench bench({"--drop-every", "2"});
        QVERIFY(bench.open());
        auto &rig = bench.rig;
        rig.click("comDoOnce");
        QTRY_COMPARE(rig.lampInFront(), QStringLiteral("imgConnected"));
        rig.click("comDoOnce");
        QTRY_COMPARE(bench.sim.loggedRequests().size(), 2);
        QCOMPARE(rig.lampInFront(), QStringLiteral("ImgYellow"));
        QCOMPARE(rig.text("txtState"), QString());
        rig.click("comDoOnce");
        QTRY_COMPARE(rig.text("txtState"), QString::fromUtf16(Bench::kReply));
        QCOMPARE(rig.lampInFront(), QStringLiteral("imgConnected"));
        QCOMPARE(rig.text("lblErrCounter"), QStringLiteral("2"));
    }

    // Choosing the port again closes and reopens it; the module is still there.
    void reopenedPortStillAnswers()
    {
        Bench bench;
        QVERIFY(bench.open());
        auto &rig = bench.rig;
        for (int round = 1; round <= 2; ++round) {
            emit rig.w<QComboBox>("Combo1")->activated(3);
            QVERIFY(rig.window->control().portOpen());
            rig.click("comDoOnce");
            QTRY_COMPARE(rig.text("txtState"), QString::fromUtf16(Bench::kReply));
            Bench::verifyValues(rig);
        }
        QCOMPARE(bench.sim.loggedRequests().size(), 2);
    }

    // The adapter is pulled after the first reply: the port fails once, closes, and the
    // tool sits idle; the next query finds the port closed and says so.
    void unpluggedAdapter()
    {
        Bench bench({"--hangup-after", "1"});
        QVERIFY(bench.open());
        auto &rig = bench.rig;
        rig.click("comDoOnce");
        QTRY_COMPARE(rig.text("txtState"), QString::fromUtf16(Bench::kReply));
        Bench::verifyValues(rig);
        QTRY_VERIFY(!bench.sim.isRunning());
        QVERIFY(!QFileInfo(bench.sim.linkPath()).isSymLink());

        // With the far end gone, a port left open reports errors as fast as it can. Let the
        // window's event loop run alone for a while (QTest::qWait would add wake-ups of its
        // own) and see what it costs.
        const double share = cpuShareWhileRunningFor(1500);
        qInfo("CPU after the hang-up: %.2f %% of a core over 1500 ms", 100 * share);
        QVERIFY2(share < 0.10, qPrintable(QStringLiteral("%1 % of a core").arg(100 * share)));

        QVERIFY(!rig.window->control().portOpen());
        QCOMPARE(rig.text("lblErrCounter"), QStringLiteral("2")); // the reply and the failure
        rig.click("comDoOnce");
        QCOMPARE(rig.notifier.texts(),
                 QStringList{QStringLiteral("打开串口出错，请确定串口是否已被占用")});
        QCOMPARE(rig.lampInFront(), QStringLiteral("imgNotConnected"));
        QVERIFY(!rig.window->link().commOpened());
        QCOMPARE(rig.text("txtCommand"), QString::fromUtf16(kQuery));
        QCOMPARE(bench.sim.loggedRequests().size(), 1);
    }
};

QTEST_MAIN(tst_e2e_query)
#include "tst_e2e_query.moc"
