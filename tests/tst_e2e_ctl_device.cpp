#include "ctl_process.h"
#include "sim_process.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A row's fields after its time.
QString afterTime(const QString &row)
{
    return row.mid(row.indexOf(QLatin1Char(',')) + 1);
}

QStringList afterTimes(const QStringList &rows)
{
    QStringList fields;
    for (const QString &row : rows)
        fields << afterTime(row);
    return fields;
}

} // namespace

// co2ctl's commands for the module itself end to end against co2sim: the parameters read
// and written (echo, read-back), values refused before anything is sent, the address, and
// finding modules by scan and survey, one at its only rate or several on one bus.
class tst_e2e_ctl_device : public QObject
{
    Q_OBJECT

    struct Rig
    {
        QTemporaryDir dir;
        SimProcess sim;
        explicit Rig(const QStringList &options = {})
            : sim(dir.path(), QStringLiteral("ttyMODULE"), options)
        {}
        QString link() const { return sim.linkPath(); }
        // The device the link leads to, as the device column of scan, survey and ports has it.
        QString node() const { return QFileInfo(sim.linkPath()).canonicalFilePath(); }
    };

private slots:
    void paramGet()
    {
        Rig rig;
        QVERIFY(rig.sim.start());
        const CtlRun run = CtlProcess::run({"-p", rig.link(), "param", "get"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.outLines().value(0),
                 QStringLiteral("time,port,station,parameter,value,register"));
        QCOMPARE(afterTimes(run.outLines().mid(1)),
                 (QStringList{rig.link() + ",1,coefficient,1.0000,10000",
                              rig.link() + ",1,offset,0,0", rig.link() + ",1,alarm,700,700"}));
        QCOMPARE(rig.sim.loggedRequests(),
                 (QStringList{"01 03 00 04 00 01 C5 CB", "01 03 00 05 00 01 94 0B",
                              "01 03 00 06 00 01 64 0B"}));
    }

    // The value before read, the write (function 6, the window's frame), its echo checked,
    // the register read back and shown as param get shows it with the old value beside it,
    // an empty error and the action; the module keeps the value. A value the module holds
    // already is read and left alone, unless forced.
    void paramSet_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QStringList>("requests");
        QTest::newRow("coefficient")
            << QStringList{"-s", "2", "param", "set", "coefficient", "0.95"}
            << "2,coefficient,0.9500,9500,1.0000,,written"
            << QStringList{"02 03 00 04 00 01 C5 F8", "02 06 0A 04 25 1C D0 B9",
                           "02 03 00 04 00 01 C5 F8"};
        QTest::newRow("negative offset, two's complement")
            << QStringList{"-s", "2", "param", "set", "offset", "--", "-5"}
            << "2,offset,-5,65531,0,,written"
            << QStringList{"02 03 00 05 00 01 94 38", "02 06 0A 05 FF FB 9A 53",
                           "02 03 00 05 00 01 94 38"};
        QTest::newRow("alarm, as JSON")
            << QStringList{"-s", "2", "--format", "json", "param", "set", "alarm", "800"}
            << "\"station\":2,\"parameter\":\"alarm\",\"value\":800,\"register\":800,"
               "\"old_value\":700,\"error\":null,\"action\":\"written\"}"
            << QStringList{"02 03 00 06 00 01 64 38", "02 06 0A 06 03 20 6B 08",
                           "02 03 00 06 00 01 64 38"};
        QTest::newRow("the value the module holds")
            << QStringList{"-s", "2", "param", "set", "alarm", "700"}
            << "2,alarm,700,700,700,,unchanged" << QStringList{"02 03 00 06 00 01 64 38"};
        QTest::newRow("the value the module holds, forced")
            << QStringList{"-s", "2", "param", "set", "alarm", "700", "--force"}
            << "2,alarm,700,700,700,,written"
            << QStringList{"02 03 00 06 00 01 64 38", "02 06 0A 06 02 BC 6A F1",
                           "02 03 00 06 00 01 64 38"};
    }
    void paramSet()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, row);
        QFETCH(QStringList, requests);
        Rig rig({"--station", "2"});
        QVERIFY(rig.sim.start());
        const CtlRun run = CtlProcess::run(QStringList{"-p", rig.link()} + arguments);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QByteArray());
        QVERIFY2(run.outLines().last().endsWith(row), qPrintable(run.outLines().last()));
        QCOMPARE(rig.sim.loggedRequests(), requests);
    }

    // Refused before anything is sent: exit status 2, one line saying why, nothing on the
    // line (co2sim's log stays empty).
    void refusedValue_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("says");
        QTest::newRow("coefficient above 5")
            << QStringList{"param", "set", "coefficient", "5.0001"} << "is above 5.0000";
        QTest::newRow("coefficient below 0.2")
            << QStringList{"param", "set", "coefficient", "0.1"} << "is below 0.2000";
        QTest::newRow("not a number")
            << QStringList{"param", "set", "alarm", "lots"} << "is not a number";
        QTest::newRow("outside the register")
            << QStringList{"param", "set", "offset", "--", "-0.3"} << "outside 0..65535";
        QTest::newRow("a usage error")
            << QStringList{"param", "set", "alarm"} << "wants a parameter";
    }
    void refusedValue()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, says);
        Rig rig;
        QVERIFY(rig.sim.start());
        const CtlRun run = CtlProcess::run(QStringList{"-p", rig.link()} + arguments);
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(run.errLines().size(), 1);
        QVERIFY2(run.errLines()[0].contains(says), run.err.constData());
        // A request sent would have been answered and logged long before this one is.
        QCOMPARE(CtlProcess::run({"-p", rig.link(), "address"}).exitCode, 0);
        QCOMPARE(rig.sim.loggedRequests(), QStringList{"FA 25 02 00 00 01 99 FE"});
    }

    // The address request is answered whatever the station; several modules' answers
    // collide, and co2ctl says the CRC is wrong rather than taking a station from them.
    void address()
    {
        Rig one({"--station", "37"});
        QVERIFY(one.sim.start());
        const CtlRun run = CtlProcess::run({"-p", one.link(), "-s", "5", "address"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.outLines().value(0), QStringLiteral("time,port,station"));
        QCOMPARE(afterTime(run.outLines().value(1)), one.link() + QStringLiteral(",37"));

        Rig bus({"--station", "1,2"});
        QVERIFY(bus.sim.start());
        const CtlRun collided = CtlProcess::run({"-p", bus.link(), "address"});
        QCOMPARE(collided.exitCode, 1);
        QCOMPARE(collided.outLines(), QStringList{});
        QCOMPARE(collided.errLines().value(0),
                 QStringLiteral("co2ctl: %1 at 9600: address request: a reply with a wrong CRC")
                     .arg(bus.link()));

        // An exception to the vendor's request is framed and said as one.
        Rig refusing({"--exception", "1"});
        QVERIFY(refusing.sim.start());
        const CtlRun refused = CtlProcess::run({"-p", refusing.link(), "address"});
        QCOMPARE(refused.exitCode, 1);
        QCOMPARE(refused.errLines(),
                 QStringList{QStringLiteral("co2ctl: %1 at 9600: address request: the module "
                                            "answered exception 1 (illegal function)")
                                 .arg(refusing.link())});
    }

    // One module answering at 14400 only: found there, by the address request, after the
    // rates before it in the scan's order got no answer.
    void scanFindsTheOnlyRate()
    {
        Rig rig({"--station", "9", "--only-baud", "14400"});
        QVERIFY(rig.sim.start());
        const CtlRun run = CtlProcess::run({"scan", "--ports", rig.link()});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(
            run.outLines(),
            (QStringList{"port,device,baud,station,found_by",
                         QStringLiteral("%1,%2,14400,9,address").arg(rig.link(), rig.node())}));
        QCOMPARE(rig.sim.loggedRequests(), QStringList(4, "FA 25 02 00 00 01 99 FE"));
    }

    // Three modules on one bus: the address answers collide, the reads find each.
    void scanFindsABus()
    {
        Rig rig({"--station", "1,2,5", "--only-baud", "9600"});
        QVERIFY(rig.sim.start());
        const CtlRun run = CtlProcess::run(
            {"scan", "--ports", rig.link(), "--bauds", "9600,19200", "-s", "1-6"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.outLines().mid(1),
                 (QStringList{QStringLiteral("%1,%2,9600,1,read").arg(rig.link(), rig.node()),
                              QStringLiteral("%1,%2,9600,2,read").arg(rig.link(), rig.node()),
                              QStringLiteral("%1,%2,9600,5,read").arg(rig.link(), rig.node())}));
    }

    // Nothing found: exit status 1; no port opened at all: 3. A port that does not open is
    // said and the others are scanned.
    void scanFindsNothing()
    {
        Rig silent({"--only-baud", "4800"});
        QVERIFY(silent.sim.start());
        const QString missing = silent.dir.filePath(QStringLiteral("ttyNONE"));
        const CtlRun none = CtlProcess::run(
            {"scan", "--ports", missing + u',' + silent.link(), "--bauds", "9600,19200"});
        QCOMPARE(none.exitCode, 1);
        // No header above the message: there is nothing under it.
        QCOMPARE(none.out, QByteArray());
        QCOMPARE(
            none.errLines(),
            (QStringList{QStringLiteral("co2ctl: %1: cannot open: no such device").arg(missing),
                         "co2ctl: scan: no module answered"}));

        const CtlRun noPort = CtlProcess::run({"scan", "--ports", missing});
        QCOMPARE(noPort.exitCode, 3);
    }

    // The commissioning record: each module's parameters and one measurement.
    void survey()
    {
        Rig rig({"--station", "1,2", "--fixed", "410,2350,4512,300"});
        QVERIFY(rig.sim.start());
        QCOMPARE(
            CtlProcess::run({"-p", rig.link(), "-s", "2", "param", "set", "alarm", "900"}).exitCode,
            0);
        QCOMPARE(
            CtlProcess::run({"-p", rig.link(), "-s", "2", "param", "set", "offset", "--", "-20"})
                .exitCode,
            0);
        const CtlRun run = CtlProcess::run(
            {"survey", "--ports", rig.link(), "--bauds", "9600", "--stations", "1-3"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.outLines().value(0),
                 QStringLiteral("time,port,device,baud,station,coefficient,offset,alarm,co2_ppm,"
                                "temperature_c,humidity_rh,illuminance_lux,error,by_id,serial"));
        // A pseudo-terminal has no by-id name and no serial number.
        QCOMPARE(afterTimes(run.outLines().mid(1)),
                 (QStringList{QStringLiteral("%1,%2,9600,1,1.0000,0,700,410,23.50,45.12,300,,,")
                                  .arg(rig.link(), rig.node()),
                              QStringLiteral("%1,%2,9600,2,1.0000,-20,900,410,23.50,45.12,300,,,")
                                  .arg(rig.link(), rig.node())}));
    }
};

QTEST_GUILESS_MAIN(tst_e2e_ctl_device)
#include "tst_e2e_ctl_device.moc"
