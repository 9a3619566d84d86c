#include "sim_bench.h"

#include <QDeadlineTimer>
#include <QDir>
#include "held_port.h"
#include <QThread>

// Faults end to end: the real window and its serial line against co2sim, whose
// replies come broken up, corrupted, not at all, as an exception or behind line noise; a
// port that another program holds; a comm.set that was spoiled between two runs. The tool
// never goes down, shows what arrived, takes values only from a sound reply and loses
// nothing the operator had.
class tst_e2e_faults : public QObject
{
    Q_OBJECT

    static constexpr std::array kBoxes{"txtValue_0", "txtValue_1", "txtValue_2", "txtValue_3"};

    using Line = FixedModuleBench;

    // "单次" with the defaults, and its reply taken.
    static void queryAndTake(SimWindowRig &rig)
    {
        rig.setText("txtStartID", QStringLiteral("0"));
        rig.setText("txtDataLength", QStringLiteral("4"));
        rig.click("comDoOnce");
        QTRY_COMPARE(rig.text("txtState"), QString::fromUtf16(Line::kReply));
        Line::verifyValues(rig);
        QCOMPARE(rig.lampInFront(), QStringLiteral("imgConnected"));
    }

private slots:
    // A good exchange, then one with a fault, then a good one again. The faulty reply is
    // shown when it reaches the threshold; the boxes keep what they had (here a mark the
    // operator typed) unless the reply is sound; what is left of a reply never leaks into
    // the next one, which the next command finds as if nothing had happened.
    void faultyReplyBetweenGoodOnes_data()
    {
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<QString>("start"); // the faulty query's start register
        QTest::addColumn<QString>("count"); // and register count
        QTest::addColumn<int>("arrived");   // bytes that arrive for it
        QTest::addColumn<QString>("trace"); // how txtState starts after it; empty: no event
        QTest::addColumn<bool>("taken");    // whether the values were taken

        QTest::newRow("reply in chunks of 5, 150 ms apart")
            << QStringList{"--split", "5:150"} << "0"
            << "4" << 13 << QString::fromUtf16(Line::kReply) << true;
        QTest::newRow("a byte at a time at 9600 baud, 20 ms apart")
            << QStringList{"--baud", "9600", "--split", "1:20"} << "0"
            << "4" << 13 << QString::fromUtf16(Line::kReply) << true;
        QTest::newRow("corrupted CRC")
            << QStringList{"--corrupt-every", "2"} << "0"
            << "4" << 13 << " 01 03 08 01 9A 09 C4 17 70 00 64 65 DE" << false;
        QTest::newRow("silence") << QStringList{"--drop-every", "2"} << "0"
                                 << "4" << 0 << QString() << false;
        // Start 7 is past the module's registers: it answers exception 02 in 5 bytes, which
        // never reach the threshold of 7 that one register asks for.
        QTest::newRow("exception reply below the threshold") << QStringList{} << "7"
                                                             << "1" << 5 << QString() << false;
        // Unpaced, the noise and the reply come in one piece: 16 bytes, whose last two are no
        // CRC of the others.
        QTest::newRow("garbage before the reply")
            << QStringList{"--garbage-every", "2"} << "0"
            << "4" << 16 << " FF 00 A5 01 03 08 01 9A 09 C4 17 70 00 64 9A DE" << false;
        // Paced, the threshold of 13 is reached before the reply's end: what comes after the
        // event waits, and the next command discards it.
        QTest::newRow("garbage before the reply, paced")
            << QStringList{"--garbage-every", "2", "--baud", "19200"} << "0"
            << "4" << 16 << " FF 00 A5 01 03 08 01 9A 09 C4 17 70 00" << false;
    }
    void faultyReplyBetweenGoodOnes()
    {
        QFETCH(QStringList, faults);
        QFETCH(QString, start);
        QFETCH(QString, count);
        QFETCH(int, arrived);
        QFETCH(QString, trace);
        QFETCH(bool, taken);

        Line line(faults);
        QVERIFY(line.sim.start());
        auto &rig = line.rig;
        rig.open();
        QVERIFY(rig.window->control().portOpen());
        queryAndTake(rig);

        for (const char *box : kBoxes)
            rig.setText(box, QStringLiteral("kept"));
        rig.setText("txtStartID", start);
        rig.setText("txtDataLength", count);
        rig.click("comDoOnce");
        QTRY_COMPARE(line.sim.loggedRequests().size(), 2);
        // Every byte that came is either in the trace or still waits (read, or still with the
        // terminal driver below the wake threshold): none is lost or made up.
        const auto shown = [&] { return rig.text("txtState").size() / 3; };
        const auto waiting = [&] { return rig.port.bytesAvailable(); };
        // The driver may hold the whole reply a moment before the window is woken for it.
        QTRY_COMPARE(shown() + waiting(), qint64(arrived));
        QTRY_VERIFY2(rig.text("txtState").startsWith(trace), qPrintable(rig.text("txtState")));
        QCOMPARE(shown() + waiting(), qint64(arrived));
        QCOMPARE(rig.text("txtState").isEmpty(), trace.isEmpty());
        QCOMPARE(rig.text("lblErrCounter"), QString::number(trace.isEmpty() ? 1 : 2));
        if (taken) {
            Line::verifyValues(rig);
            QCOMPARE(rig.lampInFront(), QStringLiteral("imgConnected"));
        } else {
            for (const char *box : kBoxes)
                QCOMPARE(rig.text(box), QStringLiteral("kept"));
            QCOMPARE(rig.lampInFront(), QStringLiteral("ImgYellow"));
        }

        queryAndTake(rig);
        QCOMPARE(rig.text("lblErrCounter"), QString::number(trace.isEmpty() ? 2 : 3));
        QCOMPARE(line.sim.loggedRequests().size(), 3);
        QVERIFY(rig.window->control().portOpen());
        QVERIFY(rig.notifier.notices.isEmpty());
    }

    // The request goes on the wire within the click, not once the event loop comes round to
    // it after the repaints the click caused: a window slow to repaint (a loaded machine)
    // must not hold the request back. Here the loop does not run at all until co2sim has it.
    void requestLeavesWithinTheClick()
    {
        Line line;
        QVERIFY(line.sim.start());
        auto &rig = line.rig;
        rig.open();
        rig.click("comDoOnce");
        const QDeadlineTimer deadline(20'000);
        while (line.sim.loggedRequests().isEmpty() && !deadline.hasExpired())
            QThread::msleep(2);
        QCOMPARE(line.sim.loggedRequests(), QStringList{QStringLiteral("01 03 00 00 00 04 44 09")});
        QTRY_COMPARE(rig.text("txtState"), QString::fromUtf16(Line::kReply));
    }

    // Another program has the port when the tool starts. The tool starts all the same,
    // with the port closed; the first query says so. Once the other program lets go,
    // choosing the port again is all it takes.
    void portHeldByAnotherProgram()
    {
        Line line;
        QVERIFY(line.sim.start());
        std::optional<HeldPort> other(std::in_place, line.sim.linkPath());
        QVERIFY(other->isOpen());
        // What keeps a second opener out, for root too: the lock file. Check that it does
        // here, or the rest of the test would prove nothing.
        {
            HeldPort probe(line.sim.linkPath());
            QVERIFY2(!probe.isOpen(), "a second serial line got in");
        }

        auto &rig = line.rig;
        app::frmMain &window = rig.open();
        QVERIFY(!window.control().portOpen());
        QVERIFY(rig.notifier.notices.isEmpty());
        rig.click("comDoOnce");
        QCOMPARE(rig.notifier.texts(),
                 QStringList{QStringLiteral("打开串口出错，请确定串口是否已被占用")});
        QCOMPARE(rig.lampInFront(), QStringLiteral("imgNotConnected"));
        QVERIFY(!window.link().commOpened());
        QVERIFY(line.sim.loggedRequests().isEmpty());

        other.reset();
        rig.choose("Combo1", 3);
        QVERIFY(window.control().portOpen());
        queryAndTake(rig);
        QCOMPARE(line.sim.loggedRequests().size(), 1);
        QCOMPARE(rig.notifier.notices.size(), 1);
    }

    // Between two runs comm.set was spoiled. The second run starts with no port and says
    // nothing (as on a first start), leaves the file as it found it, and "保存设置" then
    // puts things right or says why it cannot, with the port applied either way.
    void commSetSpoiledBetweenRuns_data()
    {
        QTest::addColumn<QByteArray>("garbage"); // the file's new bytes; empty: a directory
        QTest::addColumn<bool>("savable");

        QTest::newRow("garbage") << QByteArray("\xff\xfe\x00 COM4?\r\n", 11) << true;
        QTest::newRow("cut short") << QByteArray("4,") << true;
        QTest::newRow("numbers past 16 bits") << QByteArray("70000,19200\r\n") << true;
        QTest::newRow("a directory (unreadable, also by root)") << QByteArray() << false;
    }
    void commSetSpoiledBetweenRuns()
    {
        QFETCH(QByteArray, garbage);
        QFETCH(bool, savable);

        Line line;
        QVERIFY(line.sim.start());
        auto &rig = line.rig;
        rig.open();
        queryAndTake(rig);
        // The first run ends: the window goes, and with the process its port.
        rig.window.reset();

        QVERIFY(QFile::remove(rig.commSetPath()));
        if (garbage.isEmpty()) {
            QVERIFY(QDir(rig.dir.path()).mkdir(QStringLiteral("comm.set")));
        } else {
            QFile file(rig.commSetPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(garbage), garbage.size());
        }

        app::frmMain &window = rig.open();
        QVERIFY(!window.control().portOpen());
        QVERIFY(rig.notifier.notices.isEmpty());
        QCOMPARE(window.commNum(), qint16(0));
        QCOMPARE(window.commRate(), qint16(9600));
        QCOMPARE(rig.w<QComboBox>("Combo1")->currentIndex(), -1);
        QCOMPARE(rig.lampInFront(), QStringLiteral("imgNotConnected"));
        if (garbage.isEmpty()) {
            QVERIFY(QFileInfo(rig.commSetPath()).isDir());
        } else {
            QFile file(rig.commSetPath());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), garbage);
        }

        rig.choose("Combo1", 3);
        rig.choose("Combo2", 3); // 19200
        rig.click("cmdCom");
        QCOMPARE(rig.notifier.notices.size(), 1);
        const QString notice = rig.notifier.texts().constFirst();
        if (savable) {
            QCOMPARE(notice, QStringLiteral("串口设置保存成功"));
            QFile file(rig.commSetPath());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("4,19200\r\n"));
        } else {
            const QString lead = QStringLiteral("串口设置已应用，但未能保存：");
            QVERIFY2(notice.startsWith(lead) && notice.size() > lead.size(), qPrintable(notice));
            QVERIFY(QFileInfo(rig.commSetPath()).isDir());
        }
        QVERIFY(window.control().portOpen());
        queryAndTake(rig);
        QCOMPARE(line.sim.loggedRequests().size(), 2);
    }
};

QTEST_MAIN(tst_e2e_faults)
#include "tst_e2e_faults.moc"
