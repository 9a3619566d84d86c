#include "frame_gatherer.h"
#include "modbus/frame.h"
#include "reply_shaping.h"

#include <QTest>

Q_DECLARE_METATYPE(sim::ReplyFaults)
Q_DECLARE_METATYPE(sim::AnswerFaults)
Q_DECLARE_METATYPE(sim::ReplyTiming)
Q_DECLARE_METATYPE(sim::TimedChunk)

// co2sim's faults and timing plan for replies, and how it cuts what it receives into requests.
class tst_sim_reply_shaping : public QObject
{
    Q_OBJECT

    static QByteArray reply() { return QByteArray::fromHex("010308019A09C4177000649ADE"); }

private slots:
    // The same faults over replies 1-6: which are hit and what goes on the line.
    void faults_data()
    {
        QTest::addColumn<sim::ReplyFaults>("faults");
        QTest::addColumn<QList<QByteArray>>("onLine"); // replies 1-6; empty: dropped

        const QByteArray good = reply();
        const QByteArray corrupt = QByteArray::fromHex("010308019A09C41770006465DE");
        const QByteArray noisy = sim::kGarbage + good;
        const QByteArray none;

        QTest::newRow("no faults")
            << sim::ReplyFaults{} << QList{good, good, good, good, good, good};
        QTest::newRow("corrupt every reply")
            << sim::ReplyFaults{1, 0, 0}
            << QList{corrupt, corrupt, corrupt, corrupt, corrupt, corrupt};
        QTest::newRow("corrupt every 3rd")
            << sim::ReplyFaults{3, 0, 0} << QList{good, good, corrupt, good, good, corrupt};
        QTest::newRow("drop every 2nd")
            << sim::ReplyFaults{0, 2, 0} << QList{good, none, good, none, good, none};
        QTest::newRow("garbage every 4th")
            << sim::ReplyFaults{0, 0, 4} << QList{good, good, good, noisy, good, good};
        QTest::newRow("garbage and corrupt together")
            << sim::ReplyFaults{2, 0, 2}
            << QList{good, sim::kGarbage + corrupt, good, sim::kGarbage + corrupt,
                     good, sim::kGarbage + corrupt};
        QTest::newRow("a drop wins over the others")
            << sim::ReplyFaults{1, 3, 1}
            << QList{sim::kGarbage + corrupt, sim::kGarbage + corrupt, none,
                     sim::kGarbage + corrupt, sim::kGarbage + corrupt, none};
    }
    void faults()
    {
        QFETCH(sim::ReplyFaults, faults);
        QFETCH(QList<QByteArray>, onLine);
        for (int n = 1; n <= onLine.size(); ++n) {
            const auto got = sim::applyFaults(reply(), n, faults);
            QVERIFY2(got.has_value() == !onLine[n - 1].isEmpty(), qPrintable(QString::number(n)));
            QCOMPARE(got.value_or(QByteArray()), onLine[n - 1]);
        }
    }

    // A module that answers wrongly: the content changes and the CRC stays valid.
    void answerFaults_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<sim::AnswerFaults>("faults");
        QTest::addColumn<QByteArray>("onLine");

        const auto sealed
            = [](const char *hex) { return modbus::withCrc(QByteArray::fromHex(hex)); };
        const QByteArray measurement = reply();
        QTest::newRow("none") << measurement << sim::AnswerFaults{} << measurement;
        QTest::newRow("none, a bad CRC stays bad")
            << QByteArray::fromHex("FA250100A024") << sim::AnswerFaults{}
            << QByteArray::fromHex("FA250100A024");
        QTest::newRow("exception 4 for a read")
            << measurement << sim::AnswerFaults{4, false} << sealed("018304");
        QTest::newRow("another station's read reply")
            << measurement << sim::AnswerFaults{0, true} << sealed("020308019A09C417700064");
        QTest::newRow("both") << measurement << sim::AnswerFaults{2, true} << sealed("028302");
        QTest::newRow("exception for a write")
            << sealed("01060A042710") << sim::AnswerFaults{3, false} << sealed("018603");
        QTest::newRow("exception for the address request")
            << sealed("FA250105") << sim::AnswerFaults{1, false} << sealed("FAA501");
    }
    void answerFaults()
    {
        QFETCH(QByteArray, reply);
        QFETCH(sim::AnswerFaults, faults);
        QFETCH(QByteArray, onLine);
        QCOMPARE(sim::applyAnswerFaults(reply, faults), onLine);
    }

    void chunks_data()
    {
        QTest::addColumn<sim::ReplyTiming>("timing");
        QTest::addColumn<QList<sim::TimedChunk>>("chunks");

        const QByteArray r = reply();
        QTest::newRow("whole, at once") << sim::ReplyTiming{} << QList<sim::TimedChunk>{{r, 0}};
        QTest::newRow("whole, late")
            << sim::ReplyTiming{250, 0, 0} << QList<sim::TimedChunk>{{r, 250}};
        QTest::newRow("chunks of 5, 20 ms apart")
            << sim::ReplyTiming{0, 5, 20}
            << QList<sim::TimedChunk>{{r.first(5), 0}, {r.mid(5, 5), 20}, {r.mid(10), 20}};
        QTest::newRow("late, then chunks of 6")
            << sim::ReplyTiming{100, 6, 7}
            << QList<sim::TimedChunk>{{r.first(6), 100}, {r.mid(6, 6), 7}, {r.mid(12), 7}};
        QTest::newRow("chunk as long as the reply")
            << sim::ReplyTiming{0, 13, 20} << QList<sim::TimedChunk>{{r, 0}};
        QTest::newRow("chunk longer than the reply")
            << sim::ReplyTiming{0, 200, 20} << QList<sim::TimedChunk>{{r, 0}};
    }
    void chunks()
    {
        QFETCH(sim::ReplyTiming, timing);
        QFETCH(QList<sim::TimedChunk>, chunks);
        QCOMPARE(sim::planChunks(reply(), timing), chunks);
    }

    // Received bytes in the pieces they arrive in ("|" a piece boundary, "~" a quiet gap)
    // and the frames they make.
    void gathering_data()
    {
        QTest::addColumn<QString>("arrival");
        QTest::addColumn<QStringList>("frames");

        QTest::newRow("one request at once")
            << "0103000000044409" << QStringList{"0103000000044409"};
        QTest::newRow("a byte at a time")
            << "01|03|00|00|00|04|44|09" << QStringList{"0103000000044409"};
        QTest::newRow("two requests back to back")
            << "0103000000044409010300060001640B"
            << QStringList{"0103000000044409", "010300060001640B"};
        QTest::newRow("request over two pieces, the next begun")
            << "0103000000|04440901|03" << QStringList{"0103000000044409"};
        QTest::newRow("fragment, gap, request")
            << "0103|~|0103000000044409" << QStringList{"0103", "0103000000044409"};
        QTest::newRow("garbage without a gap misaligns")
            << "FF00A50103000000044409" << QStringList{"FF00A50103000000"};
        QTest::newRow("a gap with nothing gathered")
            << "~|0103000000044409" << QStringList{"0103000000044409"};
    }
    void gathering()
    {
        QFETCH(QString, arrival);
        QFETCH(QStringList, frames);
        sim::FrameGatherer gatherer;
        QStringList got;
        for (const QString &piece : arrival.split(u'|')) {
            if (piece == u"~") {
                if (const QByteArray f = gatherer.endOfFrame(); !f.isEmpty())
                    got << QString::fromLatin1(f.toHex().toUpper());
                continue;
            }
            for (const QByteArray &f : gatherer.add(QByteArray::fromHex(piece.toLatin1())))
                got << QString::fromLatin1(f.toHex().toUpper());
        }
        QCOMPARE(got, frames);
    }
};

QTEST_APPLESS_MAIN(tst_sim_reply_shaping)
#include "tst_sim_reply_shaping.moc"
