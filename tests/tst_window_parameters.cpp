/*
 * Drives the three parameter rows of the window through their read and write buttons over a fake
 * serial port, then checks the bytes sent, the traces, the lamp in front, the notices and the
 * state of the link. Each test, or each row of its data table, builds and opens its own WindowRig
 * before it clicks, so no state passes between cases. A read asks for register 4, 5 or 6, and the
 * test feeds the reply by hand; a write uses function 6 on 0x0A04 to 0x0A06. Row 0 travels as its
 * value times 10000, rows 1 and 2 as whole numbers.
 */
#include "modbus/frame.h"
#include "modbus/hex_text.h"
#include "window_rig.h"

using modbus::withCrc;

// "读出" and "写入"/"设置" in the real window over the fake port: requests, traces, lamps,
// the fields the replies land in, and refused writes.
class tst_window_parameters : public QObject
{
    Q_OBJECT

    static QByteArray readReply(const char *valueHex)
    {
        // The byte count is fixed at 02, so valueHex must be exactly two bytes. "2710" gives 01 03
        // 02 27 10 and two CRC bytes, the seven bytes a read waits for.
        return withCrc(QByteArray::fromHex("010302") + QByteArray::fromHex(valueHex));
    }
    static const char *readButton(int i)
    {
        // The index is the parameter row and must be 0 to 2. writeButton and field take the same
        // index, so one number in a data table selects the whole row.
        static const char *const names[] = {"cmdREADS_0", "cmdREADS_1", "cmdREADS_2"};
        return names[i];
    }
    static const char *writeButton(int i)
    {
        static const char *const names[] = {"cmdSet_0", "cmdSet_1", "cmdSet_2"};
        return names[i];
    }
    static const char *field(int i)
    {
        static const char *const names[] = {"txtsetValue_0", "txtsetValue_1", "txtsetValue_2"};
        return names[i];
    }

private slots:
    void readEndToEnd_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("text");
        // 2710 hex is 10000, shown divided by 10000 with four decimals.
        QTest::newRow("0") << 0 << withCrc(QByteArray::fromHex("010300040001")) << readReply("2710")
                           << "1.0000";
        // The word is shown unsigned. Writing -5 in this row sends the same FFFB, so a negative
        // value does not read back with its sign.
        QTest::newRow("1") << 1 << withCrc(QByteArray::fromHex("010300050001")) << readReply("FFFB")
                           << "65531";
        QTest::newRow("2") << 2 << withCrc(QByteArray::fromHex("010300060001")) << readReply("02BC")
                           << "700";
    }
    void readEndToEnd()
    {
        QFETCH(int, index);
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, reply);
        QFETCH(QString, text);
        WindowRig rig;
        rig.open();
        rig.port.feed(
            QByteArray(1, 0x00)); // a stray byte before any command leaves a receive trace
        // The trace has to hold something here, or the empty txtState after the click would not
        // prove that a read clears it.
        QVERIFY(!rig.text("txtState").isEmpty());

        rig.click(readButton(index));
        QCOMPARE(rig.port.writes(), QList<QByteArray>{request});
        QCOMPARE(rig.text("txtState"), QString());
        QCOMPARE(rig.lampInFront(), QStringLiteral("ImgYellow"));
        QCOMPARE(rig.window->link().cmdKind(), comlink::CmdKind::ParameterRead);
        // One register makes seven bytes: address, function, byte count, two data bytes and two
        // CRC bytes.
        QCOMPARE(rig.window->link().replyLen(), 7);

        // Six bytes are one short of the reply, so the lamp must stay yellow until the last byte
        // is fed.
        rig.port.feed(reply.first(6));
        QCOMPARE(rig.lampInFront(), QStringLiteral("ImgYellow"));
        rig.port.feed(reply.mid(6));
        QCOMPARE(rig.text(field(index)), text);
        QCOMPARE(rig.text("txtState"), modbus::receiveTrace(reply));
        QCOMPARE(rig.lampInFront(), QStringLiteral("imgConnected"));
        QVERIFY(rig.notifier.notices.isEmpty());
    }

    // The reply decodes into the row whose read went out last.
    void secondReadTakesTheReply()
    {
        WindowRig rig;
        rig.open();
        rig.click("cmdREADS_1");
        rig.click("cmdREADS_2");
        rig.port.feed(readReply("02BC"));
        QCOMPARE(rig.text("txtsetValue_2"), QStringLiteral("700"));
        // Row 1 keeps its starting text. A read reply carries no register address, so only the
        // last request can tell which row it belongs to.
        QCOMPARE(rig.text("txtsetValue_1"), QStringLiteral("0.00"));
    }

    // A reply that is short (an exception) or corrupted never lands in a field.
    void untrustedReplyKeepsTheField_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QByteArray corrupted = readReply("2710");
        // Byte 4 is the low data byte, changed from 10 to 11 after the CRC was computed. The
        // length is still right, so only the CRC check can reject this frame.
        corrupted[4] = char(0x11);
        QTest::newRow("bad CRC") << corrupted;
        // With its CRC this is five bytes, fewer than the seven the read waits for.
        QTest::newRow("exception reply") << withCrc(QByteArray::fromHex("018302"));
    }
    void untrustedReplyKeepsTheField()
    {
        QFETCH(QByteArray, reply);
        WindowRig rig;
        rig.open();
        // Neither 1.0000 nor the 1.0001 that the corrupted word 2711 would give, so an overwritten
        // field would show.
        rig.setText("txtsetValue_0", QStringLiteral("2.5000"));
        rig.click("cmdREADS_0");
        rig.port.feed(reply);
        QCOMPARE(rig.text("txtsetValue_0"), QStringLiteral("2.5000"));
        QCOMPARE(rig.lampInFront(), QStringLiteral("ImgYellow"));
    }

    void readUsesTheFunctionField()
    {
        WindowRig rig;
        rig.open();
        // The second byte of the request follows this field: 04 here, 03 when it is left alone.
        rig.setText("txtFunID", QStringLiteral("4"));
        rig.click("cmdREADS_2");
        QCOMPARE(rig.port.writes(),
                 QList<QByteArray>{withCrc(QByteArray::fromHex("010400060001"))});
    }

    // The port message and the red lamp; the previous request stays on show.
    void readWithThePortClosed()
    {
        WindowRig rig;
        rig.open();
        // Puts an address request on show and sets its command kind, so that the checks below
        // would notice if the failed read replaced either.
        rig.click("cmdReadAdd");
        rig.port.unplug();
        rig.click("cmdREADS_1");
        QCOMPARE(rig.notifier.texts(),
                 QStringList{QStringLiteral("打开串口出错，请确定串口是否已被占用")});
        QCOMPARE(rig.lampInFront(), QStringLiteral("imgNotConnected"));
        QVERIFY(!rig.window->link().commOpened());
        QCOMPARE(rig.text("txtCommand"), QStringLiteral("FA 25 02 00 00 01 99 FE "));
        QCOMPARE(rig.window->link().cmdKind(), comlink::CmdKind::AddressRead);
        QCOMPARE(rig.port.writes().size(), 1);
    }

    void writeEndToEnd_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("request");
        // The expected frames are spelled out with their CRC bytes, so these rows check the
        // checksum without relying on withCrc.
        QTest::newRow("写入 0") << 0 << "1.0000" << QByteArray::fromHex("02060A042710D1DC");
        // A negative value is sent as 65536 plus the value: 65536 - 5 = 65531, which is FFFB.
        QTest::newRow("设置 1") << 1 << "-5" << QByteArray::fromHex("02060A05FFFB9A53");
        // 700.5 goes out as 02BC, which is 700 and not 701.
        QTest::newRow("设置 2") << 2 << "700.5" << QByteArray::fromHex("02060A0602BC6AF1");
    }
    void writeEndToEnd()
    {
        QFETCH(int, index);
        QFETCH(QString, value);
        QFETCH(QByteArray, request);
        WindowRig rig;
        rig.open();
        rig.setText("txtStationID", QStringLiteral("2"));
        rig.setText(field(index), value);
        rig.click(writeButton(index));
        QCOMPARE(rig.port.writes(), QList<QByteArray>{request});
        // The send trace: each byte's two digits followed by a blank.
        QCOMPARE(rig.text("txtCommand"), modbus::receiveTrace(request).mid(1) + u' ');
        // A write brings the connected lamp forward on sending, where a read shows yellow until
        // its reply is accepted.
        QCOMPARE(rig.lampInFront(), QStringLiteral("imgConnected"));
        QCOMPARE(rig.window->link().cmdKind(), comlink::CmdKind::ParameterWrite);
        // The eight-byte echo fed below is longer than this threshold, so it is received at once.
        QCOMPARE(rig.window->control().rThreshold(), 6);

        // The module echoes the request: shown, and no field changes.
        rig.port.feed(request);
        QCOMPARE(rig.text("txtState"), modbus::receiveTrace(request));
        QCOMPARE(rig.text(field(index)), value);
        // Despite its name the label counts receptions here: the correct echo raises it to 1.
        QCOMPARE(rig.text("lblErrCounter"), QStringLiteral("1"));
        QVERIFY(rig.notifier.notices.isEmpty());
    }

    // The frame is built and shown; only the sending is left out, without a message.
    void writeWithThePortClosed()
    {
        WindowRig rig;
        rig.open();
        rig.setText("txtStationID", QStringLiteral("2"));
        // 65536 - 65535 = 1, hence the data word 00 01 in the trace below.
        rig.setText("txtsetValue_2", QStringLiteral("-65535"));
        rig.port.unplug();
        rig.click("cmdSet_2");
        QCOMPARE(rig.text("txtCommand"), QStringLiteral("02 06 0A 06 00 01 AB E0 "));
        QCOMPARE(rig.lampInFront(), QStringLiteral("imgNotConnected"));
        QVERIFY(rig.notifier.notices.isEmpty());
        QVERIFY(rig.port.writes().isEmpty());
        // Unlike a read on a closed port, a write leaves this flag set.
        QVERIFY(rig.window->link().commOpened());
    }

    // A refused write leaves the exchange in progress alone: its kind, its threshold, the
    // bytes already received, both traces and the lamp.
    void refusedWriteChangesNothing_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("station");
        QTest::addColumn<QString>("message");
        const QString value = QStringLiteral("你输入的值有误!");
        const QString station = QStringLiteral("你输入的设备地址格式有误!");
        // Each row has one bad input: a bad value goes with station 1, a bad station with the
        // valid value 700. The message therefore has a single cause.
        QTest::newRow("empty value") << 2 << ""
                                     << "1" << value;
        QTest::newRow("letters") << 1 << "abc"
                                 << "1" << value;
        // 65536 - 0.3 = 65535.7 rounds to 65536, one more than 16 bits can hold.
        QTest::newRow("-0.3 rounds to 65536") << 1 << "-0.3"
                                              << "1" << value;
        // Times 10000 this is 50001, which would fit in 16 bits, so it is the row's own limit of 5
        // that refuses it.
        QTest::newRow("5.0001 above 5") << 0 << "5.0001"
                                        << "1" << value;
        QTest::newRow("65536") << 2 << "65536"
                               << "1" << value;
        QTest::newRow("station empty") << 2 << "700"
                                       << "" << station;
        QTest::newRow("station 0") << 2 << "700"
                                   << "0" << station;
        QTest::newRow("station 0.5") << 2 << "700"
                                     << "0.5" << station;
        QTest::newRow("station 256") << 2 << "700"
                                     << "256" << station;
    }
    void refusedWriteChangesNothing()
    {
        QFETCH(int, index);
        QFETCH(QString, value);
        QFETCH(QString, station);
        QFETCH(QString, message);
        WindowRig rig;
        rig.open();
        rig.click("comDoOnce");
        const QByteArray measurement = QByteArray::fromHex("010308019A09C4177000649ADE");
        rig.port.feed(measurement);
        rig.port.feed(measurement.first(3)); // the start of a late reply, below the threshold
        const QString sent = rig.text("txtCommand");
        const QString received = rig.text("txtState");

        // Set only now, because the query above needs a valid station to go out.
        rig.setText("txtStationID", station);
        rig.setText(field(index), value);
        rig.click(writeButton(index));
        QCOMPARE(rig.notifier.texts(), QStringList{message});
        QCOMPARE(rig.notifier.notices.first().title, QString());
        QCOMPARE(rig.notifier.notices.first().icon, app::NoticeIcon::None);
        QCOMPARE(rig.port.writes().size(), 1);
        QCOMPARE(rig.window->link().cmdKind(), comlink::CmdKind::Measurement);
        QCOMPARE(rig.window->link().replyLen(), 13);
        // Still the query's 5 + 2 * 4 = 13 bytes; an accepted write would have lowered the
        // threshold to 6.
        QCOMPARE(rig.window->control().rThreshold(), 13);
        QCOMPARE(rig.port.bytesAvailable(), 3);
        QCOMPARE(rig.text("txtCommand"), sent);
        QCOMPARE(rig.text("txtState"), received);
        QCOMPARE(rig.lampInFront(), QStringLiteral("imgConnected"));
    }
};

// The class is declared in this .cpp, so its moc output has to be included below for the slots to
// be found and run.
QTEST_MAIN(tst_window_parameters)
#include "tst_window_parameters.moc"
