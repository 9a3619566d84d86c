/*
 * Checks how the text typed as polling period becomes a timer interval or a refusal, and how the
 * send counter moves on with each tick. The counter has no number of its own in these calls: a
 * caption text goes in and the next caption comes out. Both tests are driven by rows, with the
 * expected results written out as literals.
 */
#include "measure/polling.h"
#include "window_messages.h"

#include <QTest>

class tst_polling : public QObject
{
    Q_OBJECT

private slots:
    // interval -1: refused with the message.
    void period_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("interval");
        QTest::addColumn<QString>("message");
        // Two texts keep the cases apart: this one is for input that is not a number, the other
        // for a number outside the limits.
        const QString notNumber
            = QStringLiteral("你输入的定时时长格式有误，应该为数字，值范围为100-60000!");
        const QString outOfRange
            = QStringLiteral("你输入的定时时长格式有误，应该为数字，值范围为50-60000!");
        QTest::newRow("default 1000") << "1000" << 1000 << QString();
        QTest::newRow("50 lowest") << "50" << 50 << QString();
        QTest::newRow("49.9 integer part 49") << "49.9" << -1 << outOfRange;
        QTest::newRow("60000 highest") << "60000" << 60000 << QString();
        // The limits are tested on the integer part but the interval is rounded from the full
        // value: 60000.7 passes as 60000 and yields 60001, while 49.9 fails as 49.
        QTest::newRow("60000.7 passes, rounds past") << "60000.7" << 60001 << QString();
        QTest::newRow("60001") << "60001" << -1 << outOfRange;
        QTest::newRow("50.5 half to even") << "50.5" << 50 << QString();
        QTest::newRow("51.5 half to even") << "51.5" << 52 << QString();
        QTest::newRow("50.7 rounds up") << "50.7" << 51 << QString();
        QTest::newRow("negative") << "-100" << -1 << outOfRange;
        QTest::newRow("huge") << "1e300" << -1 << outOfRange;
        QTest::newRow("letters") << "abc" << -1 << notNumber;
        QTest::newRow("empty") << "" << -1 << notNumber;
    }
    void period()
    {
        QFETCH(QString, text);
        QFETCH(int, interval);
        QFETCH(QString, message);
        const measure::PollingPeriod period = measure::checkPollingPeriod(text);
        // An accepted period has no refusal to dereference and is compared as an empty text. The
        // interval is checked only for accepted rows, where the expected value is not negative.
        QCOMPARE(period.refusal ? app::windowMessage(*period.refusal) : QString(), message);
        if (interval >= 0)
            QCOMPARE(period.interval, interval);
    }

    // A tick rolls the caption over first, then (port open) counts the query it sends.
    void sendCounter_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("rolledOver");
        QTest::addColumn<QString>("incremented");
        QTest::newRow("after start") << "1"
                                     << "1"
                                     << "2";
        QTest::newRow("65535 still counts up") << "65535"
                                               << "65535"
                                               << "65536";
        // The rollover gives 0 and the increment makes it 1, so with the port open 65536 is
        // followed by 1.
        QTest::newRow("65536 starts again") << "65536"
                                            << "0"
                                            << "1";
        // The rollover leaves unreadable text alone, and the increment counts it as 0.
        QTest::newRow("no number") << "x"
                                   << "x"
                                   << "1";
    }
    void sendCounter()
    {
        QFETCH(QString, caption);
        QFETCH(QString, rolledOver);
        QFETCH(QString, incremented);
        QCOMPARE(measure::sendCounterRolledOver(caption), rolledOver);
        // The calls are nested in the order of a tick; incrementing first would turn 65536 into
        // 65537.
        QCOMPARE(measure::sendCounterIncremented(measure::sendCounterRolledOver(caption)),
                 incremented);
    }
};

QTEST_MAIN(tst_polling)
#include "tst_polling.moc"
