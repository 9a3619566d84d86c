#include "modbus/frame.h"
#include "modbus/hex_text.h"
#include "window_rig.h"

using modbus::withCrc;

// "读地址" in the real window over the fake port: the fixed request, a sound address answer
// written into both boxes, and the station of the requests that follow; a garbled one left
// in the receive trace alone.
class tst_window_address : public QObject
{
    Q_OBJECT

    static QByteArray request() { return QByteArray::fromHex("FA25020000 0199FE"); }

private slots:
    void addressBecomesTheStation()
    {
        WindowRig rig;
        rig.open();
        rig.port.feed(
            QByteArray(1, 0x00)); // a stray byte before any command leaves a receive trace
        QVERIFY(!rig.text("txtState").isEmpty());
        rig.click("cmdReadAdd");
        QCOMPARE(rig.port.writes(), QList<QByteArray>{request()});
        QCOMPARE(rig.text("txtCommand"), QStringLiteral("FA 25 02 00 00 01 99 FE "));
        QCOMPARE(rig.text("txtState"), QString());
        QCOMPARE(rig.lampInFront(), QStringLiteral("imgConnected"));
        QCOMPARE(rig.window->link().cmdKind(), comlink::CmdKind::AddressRead);
        QCOMPARE(rig.window->control().rThreshold(), 6);

        rig.port.feed(withCrc(QByteArray::fromHex("FA250105")));
        QCOMPARE(rig.text("txtSetID_0"), QStringLiteral("5"));
        QCOMPARE(rig.text("txtStationID"), QStringLiteral("5"));
        QCOMPARE(rig.lampInFront(), QStringLiteral("imgConnected"));

        rig.click("comDoOnce");
        QCOMPARE(rig.port.writes().last(), modbus::toBytes(modbus::makeFrame(5, 3, 0, 4)));
        QVERIFY(rig.notifier.notices.isEmpty());
    }

    // Byte 3 of a sound answer becomes the station, whatever it is.
    void answerTakenByByteThree_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("text");
        QTest::newRow("0 not refused") << withCrc(QByteArray::fromHex("FA250100")) << "0";
        QTest::newRow("250 not refused") << withCrc(QByteArray::fromHex("FA2501FA")) << "250";
    }
    void answerTakenByByteThree()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, text);
        WindowRig rig;
        rig.open();
        rig.click("cmdReadAdd");
        rig.port.feed(answer);
        QCOMPARE(rig.text("txtSetID_0"), text);
        QCOMPARE(rig.text("txtStationID"), text);
    }

    // Several modules answering at once garble the answer: it is shown in the receive trace
    // and counted as any reply, and both station fields keep what they held, so that the
    // next "单次" still goes to that station rather than to byte 3 of the collision.
    void garbledAnswerLeavesTheStations_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("collided, byte 3 zero") << QByteArray::fromHex("FA2501000000");
        QTest::newRow("CRC off") << QByteArray::fromHex("FA2501070000");
        QTest::newRow("an echo of the request") << request();
    }
    void garbledAnswerLeavesTheStations()
    {
        QFETCH(QByteArray, answer);
        WindowRig rig;
        rig.open();
        rig.setText("txtStationID", QStringLiteral("3"));
        rig.setText("txtSetID_0", QStringLiteral("4"));
        rig.click("cmdReadAdd");
        rig.port.feed(answer);
        QCOMPARE(rig.text("txtState"), modbus::receiveTrace(answer));
        QCOMPARE(rig.text("lblErrCounter"), QStringLiteral("1"));
        QCOMPARE(rig.text("txtStationID"), QStringLiteral("3"));
        QCOMPARE(rig.text("txtSetID_0"), QStringLiteral("4"));
        QVERIFY(rig.notifier.notices.isEmpty());

        rig.click("comDoOnce");
        QCOMPARE(rig.port.writes().last(), modbus::toBytes(modbus::makeFrame(3, 3, 0, 4)));
    }

    void shortAnswerRaisesNoEvent()
    {
        WindowRig rig;
        rig.open();
        rig.click("cmdReadAdd");
        rig.port.feed(QByteArray::fromHex("FA2501"));
        QCOMPARE(rig.text("lblErrCounter"), QStringLiteral("0"));
        QCOMPARE(rig.text("txtState"), QString());
        QCOMPARE(rig.text("txtSetID_0"), QStringLiteral("1"));
        QCOMPARE(rig.text("txtStationID"), QStringLiteral("1"));
    }

    void requestIgnoresTheStationField_data()
    {
        QTest::addColumn<QString>("station");
        QTest::newRow("2") << "2";
        QTest::newRow("empty") << "";
        QTest::newRow("letters") << "abc";
        QTest::newRow("300") << "300";
    }
    void requestIgnoresTheStationField()
    {
        QFETCH(QString, station);
        WindowRig rig;
        rig.open();
        rig.setText("txtStationID", station);
        rig.click("cmdReadAdd");
        QCOMPARE(rig.port.writes(), QList<QByteArray>{request()});
        QVERIFY(rig.notifier.notices.isEmpty());
    }

    void portClosed()
    {
        WindowRig rig;
        rig.open();
        rig.port.unplug();
        rig.click("cmdReadAdd");
        QCOMPARE(rig.text("txtCommand"), QStringLiteral("FA 25 02 00 00 01 99 FE "));
        QCOMPARE(rig.lampInFront(), QStringLiteral("imgNotConnected"));
        QVERIFY(rig.port.writes().isEmpty());
        QVERIFY(rig.notifier.notices.isEmpty());
        QCOMPARE(rig.window->link().cmdKind(), comlink::CmdKind::AddressRead);
    }
};

QTEST_MAIN(tst_window_address)
#include "tst_window_address.moc"
