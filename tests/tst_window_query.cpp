/*
 * Clicks the single-query button over a fake port and follows one measurement exchange from the
 * request bytes to the value boxes. The tests feed the reply by hand after the click, so the state
 * between request and reply can be checked too. A refused field, a bad checksum and a closed port
 * go through the same steps to show which traces, lamps and counters change and which stay.
 */
#include "modbus/frame.h"
#include "window_rig.h"

// "单次" in the real window over the fake port: checks, frames, traces, lamps, values.
class tst_window_query : public QObject
{
    Q_OBJECT

    static QByteArray reply410() { return QByteArray::fromHex("010308019A09C4177000649ADE"); }

private slots:
    void startsOnTheStoredPortWithStationOne()
    {
        WindowRig rig;
        rig.open();
        QVERIFY(rig.port.isOpen());
        QCOMPARE(rig.port.baudRate(), 19200);
        QCOMPARE(rig.text("txtStationID"), QStringLiteral("1"));
        // The port is open, yet the red lamp is still in front: opening alone does not change it.
        QCOMPARE(rig.lampInFront(), QStringLiteral("imgNotConnected"));
        QVERIFY(rig.window->link().commOpened());
    }

    void singleQueryEndToEnd()
    {
        WindowRig rig;
        rig.open();
        rig.click("comDoOnce");
        QCOMPARE(rig.port.writes(), QList<QByteArray>{QByteArray::fromHex("0103000000044409")});
        QCOMPARE(rig.text("txtCommand"), QStringLiteral("01 03 00 00 00 04 44 09 "));
        QCOMPARE(rig.lampInFront(), QStringLiteral("ImgYellow"));
        // Four registers of two bytes each, plus address, function, byte count and two CRC bytes:
        // 5 + 2 * 4 = 13.
        QCOMPARE(rig.window->link().replyLen(), 13);
        QCOMPARE(rig.window->link().cmdKind(), comlink::CmdKind::Measurement);

        // One byte short of the 13, so the value box must keep its 0 until the rest arrives.
        rig.port.feed(reply410().first(12));
        QCOMPARE(rig.text("txtValue_0"), QStringLiteral("0"));
        rig.port.feed(reply410().mid(12));
        // The words are 019A = 410, 09C4 = 2500, 1770 = 6000 and 0064 = 100; the second and third
        // are shown divided by 100.
        QCOMPARE(rig.text("txtValue_0"), QStringLiteral("410"));
        QCOMPARE(rig.text("txtValue_1"), QStringLiteral("25.00"));
        QCOMPARE(rig.text("txtValue_2"), QStringLiteral("60.00"));
        QCOMPARE(rig.text("txtValue_3"), QStringLiteral("100"));
        QCOMPARE(rig.text("txtState"), QStringLiteral(" 01 03 08 01 9A 09 C4 17 70 00 64 9A DE"));
        // The reply came in two pieces but counts once.
        QCOMPARE(rig.text("lblErrCounter"), QStringLiteral("1"));
        QCOMPARE(rig.lampInFront(), QStringLiteral("imgConnected"));
        QVERIFY(rig.notifier.notices.isEmpty());
    }

    // A refused field: its message, nothing sent, the traces kept.
    void refusedFieldKeepsEverything()
    {
        WindowRig rig;
        rig.open();
        rig.click("comDoOnce");
        rig.port.feed(reply410());
        // One above the upper limit of 7.
        rig.setText("txtDataLength", QStringLiteral("8"));
        rig.click("comDoOnce");
        QCOMPARE(rig.notifier.texts(),
                 QStringList{QStringLiteral("你输入的数据长度格式有误,正确的值应该为1-7!")});
        QCOMPARE(rig.notifier.notices.first().title, QString());
        QCOMPARE(rig.port.writes().size(), 1);
        QCOMPARE(rig.text("txtCommand"), QStringLiteral("01 03 00 00 00 04 44 09 "));
        QVERIFY(!rig.text("txtState").isEmpty());
    }

    void badCrcKeepsTheValues()
    {
        WindowRig rig;
        rig.open();
        rig.click("comDoOnce");
        QByteArray bad = reply410();
        // Turns the first value from 019A into 019B while the CRC bytes stay as they were. If the
        // frame were accepted, the box would show 411.
        bad[4] = char(0x9B);
        rig.port.feed(bad);
        QCOMPARE(rig.text("txtValue_0"), QStringLiteral("0"));
        QCOMPARE(rig.text("txtState"), QStringLiteral(" 01 03 08 01 9B 09 C4 17 70 00 64 9A DE"));
        // A frame with a bad CRC is still counted and traced; only the values and the lamp depend
        // on the check.
        QCOMPARE(rig.text("lblErrCounter"), QStringLiteral("1"));
        QCOMPARE(rig.lampInFront(), QStringLiteral("ImgYellow"));
    }

    // With the port closed: the message, the red lamp, the receive trace emptied, the send
    // trace of the previous request kept.
    void portClosed()
    {
        WindowRig rig;
        rig.open();
        rig.click("comDoOnce");
        rig.port.feed(reply410());
        rig.port.unplug();
        rig.click("comDoOnce");
        QCOMPARE(rig.notifier.texts(),
                 QStringList{QStringLiteral("打开串口出错，请确定串口是否已被占用")});
        QCOMPARE(rig.lampInFront(), QStringLiteral("imgNotConnected"));
        QVERIFY(!rig.window->link().commOpened());
        QCOMPARE(rig.text("txtState"), QString());
        QCOMPARE(rig.text("txtCommand"), QStringLiteral("01 03 00 00 00 04 44 09 "));
        QCOMPARE(rig.port.writes().size(), 1);
        QCOMPARE(rig.text("lblErrCounter"), QStringLiteral("2")); // the reply and the unplug
    }

    void startRegisterReadWhenTheReplyArrives()
    {
        WindowRig rig;
        rig.open();
        rig.setText("txtStartID", QStringLiteral("2"));
        rig.setText("txtDataLength", QStringLiteral("2"));
        rig.click("comDoOnce");
        QCOMPARE(rig.port.writes().last(), QByteArray::fromHex("01030002000265CB"));
        rig.setText("txtStartID", QStringLiteral("0")); // changed before the reply
        // The answer for registers 2 and 3, holding 6000 and 100; fromHex skips the blank.
        const QByteArray body = QByteArray::fromHex("0103041770 0064");
        rig.port.feed(modbus::withCrc(body));
        // The start register is 0 by now, so the first word lands in box 0 unscaled as 6000 and
        // the second in box 1 as 100 / 100 = 1.00. With the start still at 2, the first word would
        // belong in box 2 as 60.00.
        QCOMPARE(rig.text("txtValue_0"), QStringLiteral("6000"));
        QCOMPARE(rig.text("txtValue_1"), QStringLiteral("1.00"));
        QCOMPARE(rig.text("txtValue_2"), QStringLiteral("0"));
    }
};

QTEST_MAIN(tst_window_query)
#include "tst_window_query.moc"
