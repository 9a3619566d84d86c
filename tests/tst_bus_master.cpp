#include "bus/master.h"

#include "modbus/frame.h"
#include "modbus/mbap.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <optional>

namespace {

// A byte line for tests: they see what was written, feed what "arrives", and drop it.
class FakeLine final : public line::ByteLine
{
public:
    FakeLine(bool mbap, bool setsRate)
        : m_mbap(mbap)
        , m_setsRate(setsRate)
    {}

    void open(const line::LineOptions &) override
    {
        m_open = true;
        QMetaObject::invokeMethod(this, &ByteLine::opened, Qt::QueuedConnection);
    }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    bool setsRate() const override { return m_setsRate; }
    bool carriesMbap() const override { return m_mbap; }
    qint64 write(const QByteArray &bytes) override
    {
        if (!m_open)
            return -1;
        written << bytes;
        writtenAtNs << clock.nsecsElapsed();
        return bytes.size();
    }
    QByteArray readAll() override { return std::exchange(m_input, {}); }
    qint64 bytesAvailable() const override { return m_input.size(); }
    void discardInput() override { m_input.clear(); }
    void setReadWakeThreshold(int bytes) override { wakeThreshold = bytes; }
    QString describe() const override { return QStringLiteral("fake"); }

    void feed(const QByteArray &bytes)
    {
        m_input += bytes;
        emit bytesArrived();
    }
    void drop()
    {
        m_open = false;
        emit failed(QStringLiteral("connection reset"));
    }

    QList<QByteArray> written;
    QList<qint64> writtenAtNs;
    QElapsedTimer clock;
    int wakeThreshold = 0; // the last the master asked for

private:
    bool m_mbap;
    bool m_setsRate;
    bool m_open = true;
    QByteArray m_input;
};

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

QByteArray rtu(const char *text)
{
    return modbus::withCrc(hex(text));
}

// "ok 1,2" for values, else the error's text.
QString summary(const bus::Outcome &o)
{
    if (!o.ok())
        return o.error->text();
    QStringList values;
    for (const quint16 v : o.values)
        values << QString::number(v);
    return QStringLiteral("ok ") + values.join(u',');
}

struct Rig
{
    explicit Rig(bool mbap = false, bool setsRate = true, int retries = 0, int baud = 19200)
        : fake(mbap, setsRate)
        , master(fake, bus::MasterSettings{100, retries, baud})
    {
        fake.clock.start();
        master.setTrace(
            [this](bus::TraceDirection d, const QByteArray &bytes, const QString &note) {
                traced << QStringLiteral("%1 %2%3")
                              .arg(QChar(d == bus::TraceDirection::Sent ? u'>' : u'<'))
                              .arg(QString::fromLatin1(bytes.toHex().toUpper()),
                                   note.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(note));
            });
    }

    void start(const bus::Request &request)
    {
        outcome.reset();
        master.start(request, [this](const bus::Outcome &o) { outcome = o; });
    }
    // The outcome, once the event loop has handed it over.
    QString waitOutcome()
    {
        if (!QTest::qWaitFor([this] { return outcome.has_value(); }, 2000))
            return QStringLiteral("none");
        return summary(*outcome);
    }
    // Runs the event loop until a call queued now has run. The master hands an outcome over
    // through the event loop, queued when it decides: one decided before this call has
    // reached the test by the time it returns.
    [[nodiscard]] bool runQueuedCalls()
    {
        bool ran = false;
        QMetaObject::invokeMethod(
            &fake, [&ran] { ran = true; }, Qt::QueuedConnection);
        return QTest::qWaitFor([&ran] { return ran; }, 2000);
    }

    FakeLine fake;
    bus::Master master;
    std::optional<bus::Outcome> outcome;
    QStringList traced;
};

const bus::Request kRead4 = bus::Request::read(1, 0, 4);

} // namespace

// The exchange layer over a line that tests drive byte by byte: framing RTU and MBAP, taking a
// reply once it is whole, what comes late, retries, the silence before a request, a broadcast,
// a line that drops.
class tst_bus_master : public QObject
{
    Q_OBJECT

private slots:
    void rtuReplyInPieces()
    {
        Rig rig;
        rig.start(kRead4);
        QCOMPARE(rig.fake.written, QList<QByteArray>{hex("0103000000044409")});
        const QByteArray reply = rtu("010308019A09C417700064");
        rig.fake.feed(reply.first(3));
        rig.fake.feed(reply.mid(3, 6));
        // The master has framed the nine bytes: it asks to be woken when the last four can be
        // there, and has decided nothing.
        QCOMPARE(rig.fake.wakeThreshold, 4);
        QVERIFY(rig.runQueuedCalls());
        QVERIFY(!rig.outcome); // not before its last byte
        rig.fake.feed(reply.mid(9));
        QCOMPARE(rig.waitOutcome(), QStringLiteral("ok 410,2500,6000,100"));
        QVERIFY(rig.outcome->elapsedMs < 100); // taken when whole, not at the time-out
    }

    // What the line brought for each try, and the outcome.
    void rtuTries_data()
    {
        QTest::addColumn<int>("retries");
        QTest::addColumn<QList<QByteArray>>("replies"); // one a try; empty: silence
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<int>("requests");

        const QByteArray good = rtu("010308019A09C417700064");
        QByteArray badCrc = good;
        badCrc[badCrc.size() - 1] = char(badCrc.back() ^ 0x01);
        QTest::newRow("silence, then the reply")
            << 1 << QList<QByteArray>{{}, good} << "ok 410,2500,6000,100" << 2;
        QTest::newRow("a bad CRC ends the try at once, the retry answers")
            << 1 << QList<QByteArray>{badCrc, good} << "ok 410,2500,6000,100" << 2;
        QTest::newRow("a bad CRC, no retry") << 0 << QList<QByteArray>{badCrc} << "crc" << 1;
        QTest::newRow("silence on every try")
            << 2 << QList<QByteArray>{{}, {}, {}} << "timeout" << 3;
        QTest::newRow("a bad CRC, then silence")
            << 1 << QList<QByteArray>{badCrc, {}} << "crc" << 2;
        QTest::newRow("another station's frame, then the reply in the same try")
            << 0 << QList<QByteArray>{rtu("020308019A09C417700064") + good}
            << "ok 410,2500,6000,100" << 1;
        QTest::newRow("another station only")
            << 0 << QList<QByteArray>{rtu("020308019A09C417700064")} << "malformed" << 1;
        QTest::newRow("exception 2") << 1 << QList<QByteArray>{rtu("018302")} << "exception 2" << 1;
        QTest::newRow("a function no reply to it has")
            << 0 << QList<QByteArray>{rtu("0110000A0001")} << "malformed" << 1;
        QTest::newRow("fewer registers than asked, framed by its byte count")
            << 0 << QList<QByteArray>{rtu("010304019A09C4")} << "malformed" << 1;
    }
    void rtuTries()
    {
        QFETCH(int, retries);
        QFETCH(QList<QByteArray>, replies);
        QFETCH(QString, outcome);
        QFETCH(int, requests);
        Rig rig(false, true, retries);
        rig.start(kRead4);
        for (int i = 0; i < replies.size() && !rig.outcome; ++i) {
            QTRY_COMPARE(rig.fake.written.size(), i + 1);
            if (!replies[i].isEmpty())
                rig.fake.feed(replies[i]);
        }
        QCOMPARE(rig.waitOutcome(), outcome);
        QCOMPARE(rig.fake.written.size(), requests);
    }

    // A reply that comes after its time-out is drained (and traced) before the next request:
    // it never answers it.
    void rtuLateReplyDrained()
    {
        Rig rig;
        rig.start(kRead4);
        QCOMPARE(rig.waitOutcome(), QStringLiteral("timeout"));
        const QByteArray late = rtu("010308019A09C417700064");
        rig.fake.feed(late);
        rig.start(kRead4);
        QTRY_COMPARE(rig.fake.written.size(), 2);
        QCOMPARE(rig.traced.at(1), QStringLiteral("< %1 (drained: came after its time)")
                                       .arg(QString::fromLatin1(late.toHex().toUpper())));
        QVERIFY(rig.runQueuedCalls());
        QVERIFY(!rig.outcome);
        rig.fake.feed(rtu("0103080001000200030004"));
        QCOMPARE(rig.waitOutcome(), QStringLiteral("ok 1,2,3,4"));
    }

    // The vendor's address request goes out byte for byte, and its 6-byte answer is taken.
    void addressRequest()
    {
        Rig rig;
        rig.start(bus::Request::addressRequest());
        QCOMPARE(rig.fake.written.first(), hex("FA250200000199FE"));
        rig.fake.feed(rtu("FA250105"));
        QCOMPARE(rig.waitOutcome(), QStringLiteral("ok 5"));
    }

    // Over Modbus TCP: the reply with the request's id is the answer; one with an earlier id
    // is dropped and traced, and after a time-out the next request is not one reply behind. A
    // gateway answers in turn, so after a time-out the next request waits for the late answer
    // (at most a time-out) before it goes.
    void mbapLateReplyDropped()
    {
        Rig rig(true, false);
        rig.start(kRead4);
        const QByteArray first = rig.fake.written.first();
        QCOMPARE(first.sliced(2), hex("0000 0006 01 0300000004"));
        QCOMPARE(rig.waitOutcome(), QStringLiteral("timeout"));
        const quint16 firstId = quint16(quint8(first[0]) << 8 | quint8(first[1]));

        rig.start(kRead4);
        QVERIFY(rig.runQueuedCalls());
        QCOMPARE(rig.fake.written.size(), 1); // held back for the late answer
        rig.fake.feed(modbus::mbapRequest(firstId, 1, hex("0308 0001 0002 0003 0004")));
        QCOMPARE(rig.fake.written.size(), 2); // which sends it at once
        const QString dropped = rig.traced.value(rig.traced.size() - 2);
        QVERIFY2(dropped.endsWith(QStringLiteral("(late: transaction %1, dropped)").arg(firstId)),
                 qPrintable(dropped));
        const QByteArray second = rig.fake.written.last();
        const quint16 secondId = quint16(quint8(second[0]) << 8 | quint8(second[1]));
        QVERIFY(secondId != firstId);
        // The first request's reply once more (a gateway that repeats itself), then the
        // second's.
        rig.fake.feed(modbus::mbapRequest(firstId, 1, hex("0308 0001 0002 0003 0004")));
        QVERIFY2(rig.traced.last().endsWith(
                     QStringLiteral("(late: transaction %1, dropped)").arg(firstId)),
                 qPrintable(rig.traced.last()));
        QVERIFY(rig.runQueuedCalls());
        QVERIFY(!rig.outcome);
        rig.fake.feed(modbus::mbapRequest(secondId, 1, hex("0308 019A 09C4 1770 0064")));
        QCOMPARE(rig.waitOutcome(), QStringLiteral("ok 410,2500,6000,100"));

        // A late reply between exchanges is dropped as it comes, and the next one is matched.
        rig.fake.feed(modbus::mbapRequest(secondId, 1, hex("0308 0001 0002 0003 0004")));
        rig.start(kRead4);
        const QByteArray third = rig.fake.written.last();
        rig.fake.feed(modbus::mbapRequest(quint16(quint8(third[0]) << 8 | quint8(third[1])), 1,
                                          hex("0308 0005 0006 0007 0008")));
        QCOMPARE(rig.waitOutcome(), QStringLiteral("ok 5,6,7,8"));
    }

    // A gateway that never answers a request that timed out holds the next back by one
    // time-out, no more.
    void mbapUnansweredHoldsBackOnce()
    {
        Rig rig(true, false);
        rig.start(kRead4);
        QCOMPARE(rig.waitOutcome(), QStringLiteral("timeout"));
        rig.start(kRead4);
        QTRY_COMPARE(rig.fake.written.size(), 2);
        const QByteArray second = rig.fake.written.last();
        rig.fake.feed(second.first(2) + hex("0000 000B 01 0308 019A 09C4 1770 0064"));
        QCOMPARE(rig.waitOutcome(), QStringLiteral("ok 410,2500,6000,100"));
        QVERIFY(rig.outcome->elapsedMs >= 90);
    }

    void mbapReplies_data()
    {
        QTest::addColumn<QByteArray>("afterId"); // the reply after its transaction id
        QTest::addColumn<QString>("outcome");
        QTest::newRow("gateway: path unavailable") << hex("0000 0003 01 830A") << "exception 10";
        QTest::newRow("gateway: the station did not answer")
            << hex("0000 0003 01 830B") << "exception 11";
        QTest::newRow("another unit with this id")
            << hex("0000 000B 02 0308019A09C417700064") << "malformed";
        QTest::newRow("a broken header") << hex("0001 0003 01 830B") << "malformed";
        QTest::newRow("a function of another request")
            << hex("0000 0006 01 060A04251C") << "malformed";
    }
    void mbapReplies()
    {
        QFETCH(QByteArray, afterId);
        QFETCH(QString, outcome);
        Rig rig(true, false);
        rig.start(kRead4);
        rig.fake.feed(rig.fake.written.first().first(2) + afterId);
        QCOMPARE(rig.waitOutcome(), outcome);
    }

    // Station 0 is obeyed by all and answered by none: done once sent.
    void broadcastNotWaitedFor()
    {
        for (const bool mbap : {false, true}) {
            Rig rig(mbap, !mbap);
            rig.start(bus::Request::write(0, 0x0A06, 700));
            QCOMPARE(rig.waitOutcome(), QStringLiteral("ok "));
            QVERIFY(rig.outcome->broadcast);
            QVERIFY(rig.outcome->elapsedMs < 50);
        }
    }

    // A line that drops ends the exchange under way as disconnected, and the next at once.
    void lineDrops()
    {
        Rig rig(true, false);
        QSignalSpy failed(&rig.master, &bus::Master::lineFailed);
        rig.start(kRead4);
        rig.fake.drop();
        QCOMPARE(rig.waitOutcome(), QStringLiteral("disconnected"));
        QCOMPARE(rig.outcome->detail, QStringLiteral("connection reset"));
        QCOMPARE(failed.size(), 1);
        rig.start(kRead4);
        QCOMPARE(rig.waitOutcome(), QStringLiteral("disconnected"));
    }

    // On a line whose rate is ours the next request waits 3.5 characters after the last
    // byte of the reply: at 9600, 3.65 ms. (Only the lower bound is checked: a busy machine
    // may add to it; the benchmark prints what it is.)
    void silenceBeforeRequest()
    {
        Rig rig(false, true, 0, 9600);
        rig.start(kRead4);
        rig.fake.feed(rtu("010308019A09C417700064"));
        const qint64 lastByteNs = rig.fake.clock.nsecsElapsed();
        QCOMPARE(rig.waitOutcome(), QStringLiteral("ok 410,2500,6000,100"));
        rig.start(kRead4);
        QTRY_COMPARE(rig.fake.written.size(), 2);
        QVERIFY2(rig.fake.writtenAtNs.last() - lastByteNs >= bus::frameSilenceNs(9600),
                 qPrintable(QString::number(rig.fake.writtenAtNs.last() - lastByteNs)));
        QCOMPARE(bus::frameSilenceNs(9600), 3'645'833);
        QCOMPARE(bus::frameSilenceNs(19200), 1'822'916);
    }
};

QTEST_MAIN(tst_bus_master)
#include "tst_bus_master.moc"
