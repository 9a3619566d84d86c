#include "modbus/frame.h"
#include "sim_bench.h"

// The calibration parameters and the bus address end to end: the real window and the Qt
// serial backend against co2sim at station 5 on a pseudo-terminal linked as COM4. The window
// starts at station 1, as it always does.
class tst_e2e_device : public QObject
{
    Q_OBJECT

    struct Bench : FixedModuleBench
    {
        Bench()
            : FixedModuleBench({QStringLiteral("--station"), QStringLiteral("5")})
        {}
    };

    // Traces as co2sim logs them: hex bytes with single blanks, no blank at either end.
    static QString hex(const SimWindowRig &rig, const char *trace)
    {
        return rig.text(trace).simplified();
    }

private slots:
    void addressBecomesTheStation()
    {
        Bench bench;
        QVERIFY(bench.open());
        auto &rig = bench.rig;
        QCOMPARE(rig.text("txtStationID"), QStringLiteral("1"));

        rig.click("cmdReadAdd");
        QCOMPARE(hex(rig, "txtCommand"), QStringLiteral("FA 25 02 00 00 01 99 FE"));
        QTRY_COMPARE(rig.text("txtStationID"), QStringLiteral("5"));
        QCOMPARE(rig.text("txtSetID_0"), QStringLiteral("5"));
        QVERIFY(hex(rig, "txtState").startsWith(QStringLiteral("FA 25 01 05")));

        rig.click("comDoOnce");
        QTRY_COMPARE(rig.text("txtValue_0"), QStringLiteral("410"));
        QCOMPARE(rig.text("txtValue_3"), QStringLiteral("100"));
        QCOMPARE(rig.lampInFront(), QStringLiteral("imgConnected"));
        const QStringList log = bench.sim.loggedRequests();
        QCOMPARE(log.size(), 2);
        QCOMPARE(log[0], QStringLiteral("FA 25 02 00 00 01 99 FE"));
        QVERIFY2(log[1].startsWith(QStringLiteral("05 03 00 00 00 04 ")), qPrintable(log[1]));
        QCOMPARE(log[1], hex(rig, "txtCommand"));
        QVERIFY(rig.notifier.notices.isEmpty());
    }

    // A bus of three modules: their answers to "读地址" collide (byte 3 of the collision is
    // 1 & 2 & 4, 0). The garbled answer is shown in the receive trace, and the station stays 1, so that "单次" still reaches station 1
    // rather than going out as a broadcast (station 0) that nothing answers.
    void collidedAddressLeavesTheStation()
    {
        FixedModuleBench bench({QStringLiteral("--station"), QStringLiteral("1,2,4")});
        QVERIFY(bench.open());
        auto &rig = bench.rig;
        rig.click("cmdReadAdd");
        QTRY_VERIFY(hex(rig, "txtState").startsWith(QStringLiteral("FA 25 01")));
        QVERIFY(!modbus::hasValidCrc(QByteArray::fromHex(hex(rig, "txtState").toLatin1()), 6));
        QCOMPARE(rig.text("txtStationID"), QStringLiteral("1"));
        QCOMPARE(rig.text("txtSetID_0"), QStringLiteral("1"));

        rig.click("comDoOnce");
        QTRY_COMPARE(rig.text("txtValue_0"), QStringLiteral("410"));
        QVERIFY(
            bench.sim.loggedRequests().value(1).startsWith(QStringLiteral("01 03 00 00 00 04 ")));
        QVERIFY(rig.notifier.notices.isEmpty());
    }

    void writtenParameterReadsBack_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("request"); // without its CRC
        QTest::addColumn<QString>("readBack");
        QTest::newRow("range scaling coefficient") << 0 << "1.2345"
                                                   << "05 06 0A 04 30 39"
                                                   << "1.2345";
        QTest::newRow("offset, negative: two's complement") << 1 << "-5"
                                                            << "05 06 0A 05 FF FB"
                                                            << "65531";
        QTest::newRow("alarm") << 2 << "850"
                               << "05 06 0A 06 03 52"
                               << "850";
    }
    // The module keeps what is written; reading it back shows the same value.
    void writtenParameterReadsBack()
    {
        QFETCH(int, index);
        QFETCH(QString, written);
        QFETCH(QString, request);
        QFETCH(QString, readBack);
        const QByteArray row = QByteArray::number(index);
        Bench bench;
        QVERIFY(bench.open());
        auto &rig = bench.rig;
        rig.setText("txtStationID", QStringLiteral("5"));

        rig.setText(("txtsetValue_" + row).constData(), written);
        rig.click(("cmdSet_" + row).constData());
        const QString sent = hex(rig, "txtCommand");
        QVERIFY2(sent.startsWith(request + u' '), qPrintable(sent));
        // The module echoes all 8 bytes, but the write's receive event comes at 6: wait for
        // the whole echo, or its tail could run into the read-back's reply.
        QTRY_COMPARE(hex(rig, "txtState"), sent);
        QCOMPARE(bench.sim.loggedRequests(), QStringList{sent});

        rig.setText(("txtsetValue_" + row).constData(), QString());
        rig.click(("cmdREADS_" + row).constData());
        QTRY_COMPARE(rig.text(("txtsetValue_" + row).constData()), readBack);
        QVERIFY(hex(rig, "txtCommand")
                    .startsWith(QStringLiteral("05 03 00 0%1 00 01 ").arg(4 + index)));
        QCOMPARE(bench.sim.loggedRequests().size(), 2);
        QCOMPARE(rig.lampInFront(), QStringLiteral("imgConnected"));
        QVERIFY(rig.notifier.notices.isEmpty());
    }
};

QTEST_MAIN(tst_e2e_device)
#include "tst_e2e_device.moc"
