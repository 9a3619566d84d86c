// The window's 单次, 循环 and 读出 over a line that fails at each of its calls in turn
// (fault_line.h), from the window's first open to the job's last reply. A job first runs
// without a fault, which gives the calls it makes and the texts it shows. Then it runs once
// for each call N: the Nth call fails (reported from the event loop, or inside the call), or
// the line hangs up just after it. A value field shows what it showed before the job, or what
// the module answered, never anything else. A green lamp needs a reply from the module. Once
// the port is opened again, 单次 reads the module right.

#include "fault_line.h"
#include "window_rig.h"

#include "module_bus.h"

#include <QTest>

namespace {

struct FaultPort
{
    std::shared_ptr<FaultPlan> plan = std::make_shared<FaultPlan>();
    sim::ModuleBus bus{QList<quint8>{1}};

    comlink::LineMaker lineMaker()
    {
        return faultLineMaker(plan, [this](const QByteArray &request) { return bus.answer(request); });
    }
};

using Rig = BasicWindowRig<FaultPort>;

const char *const kFields[] = {"txtValue_0",    "txtValue_1",    "txtValue_2",   "txtValue_3",
                               "txtsetValue_0", "txtsetValue_1", "txtsetValue_2"};

// Lets the replies and reports queued by now, and those they queue, run.
void settle()
{
    QTest::qWait(20);
}

enum class Job { Once, Loop, ReadParameters };

void runJob(Rig &rig, Job job)
{
    switch (job) {
    case Job::Once:
        rig.click("comDoOnce");
        settle();
        break;
    case Job::Loop:
        rig.setText("txtTimerSet", QStringLiteral("60000"));
        rig.click("cmdOneM");
        for (int tick = 0; tick < 3; ++tick) {
            settle();
            QMetaObject::invokeMethod(&rig.window->pollTimer(), "timeout");
        }
        settle();
        rig.click("cmdStopOnce");
        break;
    case Job::ReadParameters:
        for (const char *read : {"cmdREADS_0", "cmdREADS_1", "cmdREADS_2"}) {
            rig.click(read);
            settle();
        }
        break;
    }
}

QStringList fieldTexts(const Rig &rig)
{
    QStringList texts;
    for (const char *field : kFields)
        texts << rig.text(field);
    return texts;
}

} // namespace

Q_DECLARE_METATYPE(Job)

class tst_window_line_faults : public QObject
{
    Q_OBJECT

private slots:
    void everyCallFails_data()
    {
        QTest::addColumn<Job>("job");
        QTest::newRow("单次") << Job::Once;
        QTest::newRow("循环") << Job::Loop;
        QTest::newRow("读出") << Job::ReadParameters;
    }

    void everyCallFails()
    {
        QFETCH(Job, job);
        QStringList before;
        QStringList good;
        QString goodOnce;
        int calls = 0;
        {
            Rig rig;
            rig.open();
            settle();
            before = fieldTexts(rig);
            runJob(rig, job);
            good = fieldTexts(rig);
            calls = rig.port.plan->calls;
            QVERIFY(good != before);
            runJob(rig, Job::Once);
            goodOnce = rig.text("txtValue_0");
        }

        struct Case
        {
            FaultPlan::Fault fault;
            bool inside;
        };
        const Case cases[] = {{FaultPlan::Fault::FailAt, false},
                              {FaultPlan::Fault::FailAt, true},
                              {FaultPlan::Fault::HangUpAfter, false}};
        for (const Case &c : cases) {
            for (int n = 1; n <= calls; ++n) {
                const QString where = QStringLiteral("%1 %2 of %3, %4")
                                          .arg(c.fault == FaultPlan::Fault::HangUpAfter
                                                   ? QStringLiteral("hang-up after call")
                                                   : c.inside ? QStringLiteral("fails inside call")
                                                              : QStringLiteral("fails at call"))
                                          .arg(n)
                                          .arg(calls)
                                          .arg(QString::fromUtf8(QTest::currentDataTag()));
                Rig rig;
                rig.port.plan->reset(c.fault, n, c.inside);
                rig.open();
                settle();
                runJob(rig, job);
                const QStringList shown = fieldTexts(rig);
                for (int i = 0; i < shown.size(); ++i) {
                    QVERIFY2(shown[i] == before[i] || shown[i] == good[i],
                             qPrintable(QStringLiteral("%1: %2 shows \"%3\"")
                                            .arg(where, QLatin1String(kFields[i]), shown[i])));
                }
                if (rig.lampInFront() == QLatin1String("imgConnected"))
                    QVERIFY2(rig.port.plan->replies > 0, qPrintable(where));

                // The port opened again (another entry of the list, then the first again).
                rig.port.plan->reset();
                rig.choose("Combo1", 5);
                rig.choose("Combo1", 4);
                settle();
                rig.setText("txtValue_0", QString());
                runJob(rig, Job::Once);
                QVERIFY2(rig.text("txtValue_0") == goodOnce,
                         qPrintable(QStringLiteral("%1: then 单次 shows \"%2\"")
                                        .arg(where, rig.text("txtValue_0"))));
            }
        }
    }
};

QTEST_MAIN(tst_window_line_faults)
#include "tst_window_line_faults.moc"
