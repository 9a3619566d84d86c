#include "ctl_process.h"
#include "sim_process.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

namespace {

// A row's fields after its time.
QStringList afterTimes(const QStringList &rows)
{
    QStringList fields;
    for (const QString &row : rows)
        fields << row.mid(row.indexOf(QLatin1Char(',')) + 1);
    return fields;
}

// The rows of a station's reading table in the report: each row's cells' texts.
QList<QStringList> reportRows(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return {};
    }
    QXmlStreamReader xml(&file);
    QList<QStringList> rows;
    bool inStations = false, inCell = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"table")
            inStations = xml.attributes().value("class") == u"stations";
        else if (xml.isStartElement() && inStations && xml.name() == u"tr")
            rows << QStringList{};
        else if (xml.isStartElement() && inStations && xml.name() == u"td") {
            rows.last() << QString();
            inCell = true;
        } else if (xml.isEndElement() && xml.name() == u"td")
            inCell = false;
        else if (xml.isEndElement() && xml.name() == u"table")
            inStations = false;
        else if (xml.isCharacters() && inCell)
            rows.last().last() += xml.text().toString() + u' ';
    }
    if (xml.hasError())
        *error = xml.errorString();
    QList<QStringList> stations;
    for (QStringList row : rows) {
        for (QString &cell : row)
            cell = cell.simplified();
        if (!row.isEmpty()) // the header row has th cells only
            stations << row;
    }
    return stations;
}

} // namespace

// Commissioning a floor end to end against co2sim holding three modules (stations 1, 2 and
// 5): the rooms from a label file, a station the file names that does not answer, one
// parameter written to several stations, a bus put back from param get's rows, a file with
// a bad line refused before anything is sent, and the survey's expectations and report.
class tst_e2e_ctl_floor : public QObject
{
    Q_OBJECT

    struct Rig
    {
        QTemporaryDir dir;
        SimProcess sim;
        explicit Rig(const QStringList &options = {})
            : sim(dir.path(), QStringLiteral("ttyFLOOR"),
                  QStringList{"--station", "1,2,5", "--fixed", "612,2150,4512,300"} + options)
        {}
        QString link() const { return sim.linkPath(); }
        QString file(const QString &name, const QByteArray &content) const
        {
            const QString path = dir.filePath(name);
            QFile f(path);
            if (f.open(QIODevice::WriteOnly))
                f.write(content);
            return path;
        }
    };

private slots:
    // Without -s the label file's stations are looked for; each row gets its label after
    // the other columns, and station 7, named but silent, a row with error missing.
    void labelsAndMissing()
    {
        Rig rig;
        QVERIFY(rig.sim.start());
        const QString labels
            = rig.file("labels.csv", "station,label\n"
                                     "1,Room 2.14 north wall\n"
                                     "2,\"Meeting room \"\"Elbe\"\", by the door\"\n"
                                     "5,Kitchen\n"
                                     "7,Server room\n");
        const CtlRun run = CtlProcess::run(
            {"survey", "--ports", rig.link(), "--bauds", "9600", "--labels", labels});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.outLines().value(0),
                 QStringLiteral("time,port,device,baud,station,coefficient,offset,alarm,co2_ppm,"
                                "temperature_c,humidity_rh,illuminance_lux,error,by_id,serial,"
                                "label"));
        // The device column names the terminal the link leads to.
        const QString found = QStringLiteral("%1,%2,9600,%3,1.0000,0,700,612,21.50,45.12,300,,,,")
                                  .arg(rig.link(), QFileInfo(rig.link()).canonicalFilePath());
        QCOMPARE(afterTimes(run.outLines().mid(1)),
                 (QStringList{found.arg(1) + "Room 2.14 north wall",
                              found.arg(2) + "\"Meeting room \"\"Elbe\"\", by the door\"",
                              found.arg(5) + "Kitchen",
                              QStringLiteral("%1,%2,,7,,,,,,,,missing,,,Server room")
                                  .arg(rig.link(), QFileInfo(rig.link()).canonicalFilePath())}));
        // The missing station's row and line name the port it was looked for on.
        QCOMPARE(run.errLines(),
                 QStringList{QStringLiteral("co2ctl: survey: station 7 on %1 (Server room) did "
                                            "not answer")
                                 .arg(rig.link())});

        // read: the label after the error column; without -s, the file's stations.
        const CtlRun read
            = CtlProcess::run({"-p", rig.link(), "--timeout", "50", "read", "--labels", labels});
        QCOMPARE(read.outLines().value(0),
                 QStringLiteral("time,port,station,co2_ppm,temperature_c,humidity_rh,"
                                "illuminance_lux,error,label"));
        QCOMPARE(afterTimes(read.outLines().mid(1)),
                 (QStringList{rig.link() + ",1,612,21.50,45.12,300,,Room 2.14 north wall",
                              rig.link()
                                  + ",2,612,21.50,45.12,300,,"
                                    "\"Meeting room \"\"Elbe\"\", by the door\"",
                              rig.link() + ",5,612,21.50,45.12,300,,Kitchen",
                              rig.link() + ",7,,,,,timeout,Server room"}));
    }

    // A port named with --ports that does not open leaves the record short: exit status 3,
    // whatever the other ports gave. The report names a port as the rows do: the port, and
    // the device node of the device column.
    void surveyOfNamedPorts()
    {
        Rig rig;
        QVERIFY(rig.sim.start());
        QTcpServer taken;
        QVERIFY(taken.listen(QHostAddress::LocalHost));
        const QString refused = QStringLiteral("rtu+tcp://127.0.0.1:%1").arg(taken.serverPort());
        taken.close();
        const QString report = rig.dir.filePath("report.html");
        const CtlRun run = CtlProcess::run({"survey", "--ports", rig.link() + u',' + refused,
                                            "--bauds", "9600", "-s", "1,2,5", "--report", report});
        QCOMPARE(run.exitCode, 3);
        QCOMPARE(run.outLines().size(), 4);
        QVERIFY2(run.err.contains(QStringLiteral("co2ctl: %1: cannot open").arg(refused).toUtf8()),
                 run.err.constData());
        const QString node = QFileInfo(rig.link()).canonicalFilePath();
        QCOMPARE(run.outLines().value(1).section(u',', 1, 3), rig.link() + u',' + node + ",9600");
        QFile page(report);
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(page.readAll());
        QVERIFY2(html.contains(
                     QStringLiteral("<th>Port</th><td>%1 (%2) at 9600</td>").arg(rig.link(), node)),
                 qPrintable(html));
    }

    // A bad line of a label or expectation file: exit status 2, the file and line named,
    // nothing on the bus.
    void badFileSendsNothing_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("says");
        QTest::newRow("labels") << "--labels" << QByteArray("station,label\n1,a\n300,b\n")
                                << "floor.csv line 3: station \"300\" is not 1-247";
        QTest::newRow("expect") << "--expect" << QByteArray("name,min,max\nco2,350,2000\n")
                                << "floor.csv line 2: \"co2\" is not one of";
        // A report that cannot be written is found out before the scan, not after it.
        QTest::newRow("report") << "--report" << QByteArray() << "no/report.html: ";
    }
    void badFileSendsNothing()
    {
        QFETCH(QString, option);
        QFETCH(QByteArray, content);
        QFETCH(QString, says);
        Rig rig;
        QVERIFY(rig.sim.start());
        const QString file = content.isNull() ? rig.dir.filePath("no/report.html")
                                              : rig.file("floor.csv", content);
        const CtlRun run = CtlProcess::run({"survey", "--ports", rig.link(), option, file});
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(run.errLines().size(), 1);
        QVERIFY2(run.errLines()[0].contains(says), run.err.constData());
        // A request sent would have been answered and logged long before this one is.
        QCOMPARE(CtlProcess::run({"-p", rig.link(), "-s", "2", "read"}).exitCode, 0);
        QCOMPARE(rig.sim.loggedRequests(), QStringList{"02 03 00 00 00 04 44 3A"});
    }

    // One station of three silent: two good rows and one with its error, each station
    // written in turn, exit status 1.
    void setSeveralStations()
    {
        Rig rig;
        QVERIFY(rig.sim.start());
        const CtlRun run = CtlProcess::run(
            {"-p", rig.link(), "-s", "1-3", "--timeout", "50", "param", "set", "alarm", "800"});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.outLines().value(0),
                 QStringLiteral("time,port,station,parameter,value,register,old_value,error,"
                                "action"));
        QCOMPARE(afterTimes(run.outLines().mid(1)),
                 (QStringList{rig.link() + ",1,alarm,800,800,700,,written",
                              rig.link() + ",2,alarm,800,800,700,,written",
                              rig.link() + ",3,alarm,,,,timeout,"}));
        QCOMPARE(run.errLines().size(), 1);
        QVERIFY2(run.errLines()[0].contains("station 3: reading alarm before writing it"),
                 run.err.constData());
        const CtlRun after
            = CtlProcess::run({"-p", rig.link(), "-s", "1,2,5", "param", "get", "alarm"});
        QCOMPARE(afterTimes(after.outLines().mid(1)),
                 (QStringList{rig.link() + ",1,alarm,800,800", rig.link() + ",2,alarm,800,800",
                              rig.link() + ",5,alarm,700,700"}));
    }

    // param get's rows written back put a changed bus back as it was.
    void applyRestoresABus()
    {
        Rig rig;
        QVERIFY(rig.sim.start());
        const QStringList get{"-p", rig.link(), "-s", "1,2,5", "param", "get"};
        const CtlRun before = CtlProcess::run(get);
        QCOMPARE(before.exitCode, 0);
        const QString saved = rig.file("before.csv", before.out);

        QCOMPARE(CtlProcess::run({"-p", rig.link(), "-s", "1,2,5", "param", "set", "alarm", "950"})
                     .exitCode,
                 0);
        QCOMPARE(
            CtlProcess::run({"-p", rig.link(), "-s", "2", "param", "set", "offset", "--", "-20"})
                .exitCode,
            0);
        QCOMPARE(
            CtlProcess::run({"-p", rig.link(), "-s", "5", "param", "set", "coefficient", "0.95"})
                .exitCode,
            0);
        QVERIFY(afterTimes(CtlProcess::run(get).outLines()) != afterTimes(before.outLines()));

        // What would be written, nothing sent.
        const qsizetype logged = rig.sim.loggedRequests().size();
        const CtlRun dry
            = CtlProcess::run({"-p", rig.link(), "param", "apply", saved, "--dry-run"});
        QCOMPARE(dry.exitCode, 0);
        QCOMPARE(dry.outLines().value(0), QStringLiteral("port,station,parameter,value,register"));
        QCOMPARE(dry.outLines().value(5), rig.link() + QStringLiteral(",2,offset,0,0"));
        QCOMPARE(dry.outLines().size(), 10);
        QCOMPARE(rig.sim.loggedRequests().size(), logged);

        // Only what differs is written: five of the nine lines. The rest is read, and left.
        const auto writesSent
            = [&] { return rig.sim.loggedRequests().filter(QRegularExpression("^.. 06 ")).size(); };
        const qsizetype writtenBefore = writesSent();
        const CtlRun apply = CtlProcess::run({"-p", rig.link(), "param", "apply", saved});
        QCOMPARE(apply.exitCode, 0);
        QCOMPARE(apply.err, QByteArray());
        QCOMPARE(apply.outLines().size(), 10);
        QCOMPARE(apply.outLines().value(0), QStringLiteral("time,port,station,parameter,value,"
                                                           "register,old_value,error,action"));
        QVERIFY2(apply.outLines().value(9).endsWith(",5,alarm,700,700,950,,written"),
                 qPrintable(apply.outLines().value(9)));
        QVERIFY2(
            apply.outLines().value(1).endsWith(",1,coefficient,1.0000,10000,1.0000,,unchanged"),
            qPrintable(apply.outLines().value(1)));
        QCOMPARE(apply.outLines().filter(QStringLiteral(",,unchanged")).size(), 4);
        QCOMPARE(writesSent() - writtenBefore, 5);
        QCOMPARE(afterTimes(CtlProcess::run(get).outLines()), afterTimes(before.outLines()));

        // --force writes every line, equal or not.
        const CtlRun forced
            = CtlProcess::run({"-p", rig.link(), "param", "apply", saved, "--force"});
        QCOMPARE(forced.exitCode, 0);
        QCOMPARE(forced.outLines().filter(QStringLiteral(",,written")).size(), 9);
        QCOMPARE(writesSent() - writtenBefore, 5 + 9);
    }

    // One bad line anywhere in the file: exit status 2 naming it, and nothing sent, not even
    // the lines before it.
    void applyBadLineSendsNothing()
    {
        Rig rig;
        QVERIFY(rig.sim.start());
        const QString file = rig.file("apply.csv", "station,parameter,value\n"
                                                   "1,alarm,800\n"
                                                   "2,alarm,800\n"
                                                   "5,coefficient,7\n");
        const CtlRun run = CtlProcess::run({"-p", rig.link(), "param", "apply", file});
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(
            run.errLines(),
            QStringList{
                QStringLiteral("co2ctl: %1 line 4: coefficient: 7 is above 5.0000").arg(file)});
        QCOMPARE(CtlProcess::run({"-p", rig.link(), "-s", "2", "read"}).exitCode, 0);
        QCOMPARE(rig.sim.loggedRequests(), QStringList{"02 03 00 00 00 04 44 3A"});
    }

    // Expectations give each row a result; the report holds the same stations, failures
    // first, with the same results.
    void expectAndReport()
    {
        Rig rig;
        QVERIFY(rig.sim.start());
        QCOMPARE(CtlProcess::run({"-p", rig.link(), "-s", "1,2", "param", "set", "alarm", "800"})
                     .exitCode,
                 0);
        const QString labels
            = rig.file("labels.csv", "station,label\n1,Room <1>\n2,Room 2\n5,Room 5\n");
        const QString expect
            = rig.file("expect.csv", "name,min,max\nalarm,800,800\nco2_ppm,350,2000\n");
        const QString report = rig.dir.filePath("report.html");
        const CtlRun run
            = CtlProcess::run({"survey", "--ports", rig.link(), "--bauds", "9600", "--labels",
                               labels, "--expect", expect, "--samples", "3", "--interval", "20",
                               "--report", report, "--site", "Haus & Hof", "--operator", "Ann"});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err, QByteArray());
        QStringList results;
        for (const QString &row : run.outLines().mid(1))
            results << row.section(u',', 15);
        QCOMPARE(results, (QStringList{"Room <1>,pass", "Room 2,pass",
                                       "Room 5,\"fail: alarm 700, not 800\""}));

        QString error;
        const QList<QStringList> rows = reportRows(report, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(rows.size(), 3);
        QStringList reported;
        for (const QStringList &row : rows)
            reported << row.value(1) + u'|' + row.last();
        QCOMPARE(reported,
                 (QStringList{"Room 5|fail alarm 700, not 800", "Room <1>|pass", "Room 2|pass"}));
        // Three samples each, their plot beside the readings.
        QVERIFY2(rows[0].value(9).endsWith(u"3 readings, 612\u2013612"),
                 qPrintable(rows[0].value(9)));
    }
};

QTEST_GUILESS_MAIN(tst_e2e_ctl_floor)
#include "tst_e2e_ctl_floor.moc"
