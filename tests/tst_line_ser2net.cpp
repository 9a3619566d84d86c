#include "line/byte_line.h"
#include "modbus/frame.h"
#include "ser2net_process.h"
#include "sim_process.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The request and the reply on whatever line, as a master sees them: the bytes that came
// within the time, however they were split.
QByteArray exchange(line::ByteLine &line, const QByteArray &request, int replyLength)
{
    line.discardInput();
    line.write(request);
    QByteArray reply;
    const QDeadlineTimer deadline(1500);
    while (reply.size() < replyLength && !deadline.hasExpired()) {
        QSignalSpy arrived(&line, &line::ByteLine::bytesArrived);
        if (line.bytesAvailable() == 0)
            arrived.wait(int(deadline.remainingTime()));
        reply += line.readAll();
    }
    return reply;
}

bool openLine(line::ByteLine &line, int baud, QString *reason)
{
    QSignalSpy opened(&line, &line::ByteLine::opened);
    QSignalSpy failed(&line, &line::ByteLine::openFailed);
    QEventLoop loop; // one of the two comes, at the latest when the connect times out
    QObject::connect(&line, &line::ByteLine::opened, &loop, &QEventLoop::quit);
    QObject::connect(&line, &line::ByteLine::openFailed, &loop, &QEventLoop::quit);
    line.open({baud, 3000});
    loop.exec();
    if (!failed.isEmpty())
        *reason = failed.at(0).at(0).toString();
    return !opened.isEmpty();
}

// Values with an 0xFF byte in them: the session must undo the server's doubling.
const QStringList kFixed{QStringLiteral("--fixed"), QStringLiteral("255,2000,5000,255")};
const QByteArray kMeasurementRead = modbus::toBytes(modbus::makeFrame(1, 3, 0, 4));
const QByteArray kMeasurementReply = modbus::withCrc(QByteArray::fromHex("01030800FF07D0138800FF"));
// A write of 255 to the alarm value, echoed: 0xFF in both directions.
const QByteArray kAlarmWrite = modbus::toBytes(modbus::makeFrame(1, 6, 0x0A06, 0x00FF));

} // namespace

// The network lines against Debian's ser2net in front of co2sim's terminal: a serial server
// that no one here wrote.
class tst_line_ser2net : public QObject
{
    Q_OBJECT

private slots:
    // The session sets the remote port's rate: a module that hears only one rate answers
    // through it at that rate, and not at another.
    void rfc2217SetsTheRate_data()
    {
        QTest::addColumn<int>("moduleBaud");
        QTest::addColumn<int>("lineBaud");
        QTest::addColumn<bool>("answered");
        QTest::newRow("9600") << 9600 << 9600 << true;
        QTest::newRow("19200") << 19200 << 19200 << true;
        QTest::newRow("9600 to a module at 19200") << 19200 << 9600 << false;
    }

    void rfc2217SetsTheRate()
    {
        QFETCH(int, moduleBaud);
        QFETCH(int, lineBaud);
        QFETCH(bool, answered);
        QTemporaryDir dir;
        SimProcess sim(dir.path(), QStringLiteral("COM1"),
                       kFixed + QStringList{"--only-baud", QString::number(moduleBaud)});
        QVERIFY(sim.start());
        Ser2netProcess server(dir.path(), sim.linkPath());
        QVERIFY(server.start());

        auto rfc = line::makeByteLine(
            QStringLiteral("rfc2217://127.0.0.1:%1").arg(server.rfc2217Port()));
        QString reason;
        QVERIFY2(openLine(*rfc, lineBaud, &reason), qPrintable(reason));
        if (!answered) {
            QCOMPARE(exchange(*rfc, kMeasurementRead, kMeasurementReply.size()), QByteArray());
            return;
        }
        QCOMPARE(exchange(*rfc, kMeasurementRead, kMeasurementReply.size()).toHex(' '),
                 kMeasurementReply.toHex(' '));
        QCOMPARE(exchange(*rfc, kAlarmWrite, kAlarmWrite.size()).toHex(' '),
                 kAlarmWrite.toHex(' '));
        QTRY_VERIFY(
            sim.loggedRequests().contains(QString::fromLatin1(kAlarmWrite.toHex(' ').toUpper())));
    }

    // ser2net's raw accepter is a transparent serial server: RTU frames through a stream.
    void rawTcpCarriesRtuFrames()
    {
        QTemporaryDir dir;
        SimProcess sim(dir.path(), QStringLiteral("COM1"), kFixed);
        QVERIFY(sim.start());
        Ser2netProcess server(dir.path(), sim.linkPath());
        QVERIFY(server.start());

        auto raw
            = line::makeByteLine(QStringLiteral("rtu+tcp://127.0.0.1:%1").arg(server.rawPort()));
        QVERIFY(!raw->setsRate());
        QString reason;
        QVERIFY2(openLine(*raw, 9600, &reason), qPrintable(reason));
        QCOMPARE(exchange(*raw, kMeasurementRead, kMeasurementReply.size()).toHex(' '),
                 kMeasurementReply.toHex(' '));
        QCOMPARE(exchange(*raw, kAlarmWrite, kAlarmWrite.size()).toHex(' '),
                 kAlarmWrite.toHex(' '));
    }

    // A raw port is no RFC 2217 port: the session says so rather than hanging.
    void rfc2217ToARawPortDoesNotOpen()
    {
        QTemporaryDir dir;
        SimProcess sim(dir.path(), QStringLiteral("COM1"));
        QVERIFY(sim.start());
        Ser2netProcess server(dir.path(), sim.linkPath());
        QVERIFY(server.start());

        auto rfc
            = line::makeByteLine(QStringLiteral("rfc2217://127.0.0.1:%1").arg(server.rawPort()));
        QSignalSpy failed(rfc.get(), &line::ByteLine::openFailed);
        rfc->open({9600, 500});
        QVERIFY(failed.wait(5000));
        QVERIFY2(failed.at(0).at(0).toString().contains(QLatin1String("no answer to the rate")),
                 qPrintable(failed.at(0).at(0).toString()));
    }
};

QTEST_GUILESS_MAIN(tst_line_ser2net)
#include "tst_line_ser2net.moc"
