#include "process_figures.h"
#include "sim_bench.h"

#include <QElapsedTimer>

#include <algorithm>
#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
#define CO2_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CO2_UNDER_ASAN 1
#endif
#endif

// A long run of polling: the window polls at 50 ms, for CO2_SOAK_SECONDS seconds (25 by
// default; scripts/soak runs it for minutes), against co2sim on a line paced at 9600 baud,
// where an exchange takes about half the period. Every request is answered and decoded (the
// last one may still be on its way when polling stops), no file descriptor is left behind,
// and resident memory stays flat once the window has warmed up.
class tst_soak : public QObject
{
    Q_OBJECT

    static int seconds()
    {
        bool ok = false;
        const int s = qEnvironmentVariableIntValue("CO2_SOAK_SECONDS", &ok);
        return ok && s > 0 ? s : 25;
    }

    // Resident memory with the allocator's free pages given back first: what the process
    // holds, not what malloc happens to keep in reserve at that moment.
    static qint64 residentBytes()
    {
        malloc_trim(0);
        return procfig::residentBytes();
    }

    static qint64 medianOf(QList<qint64> values)
    {
        std::sort(values.begin(), values.end());
        return values.isEmpty() ? 0 : values[values.size() / 2];
    }

private slots:
    void pollingAtFiftyMilliseconds()
    {
        const int runSeconds = seconds();
        const int warmUpSeconds = std::clamp(runSeconds / 5, 3, 60);

        SimBench bench(QByteArray("4,9600\r\n"), QStringLiteral("COM4"),
                       {QStringLiteral("--baud"), QStringLiteral("9600")});
        QVERIFY(bench.open());
        auto &rig = bench.rig;
        auto &sim = bench.sim;
        int decoded = 0;
        connect(&rig.window->link(), &comlink::SerialLink::stateChanged, this,
                [&decoded](comlink::LinkState state) {
                    if (state == comlink::LinkState::Answered)
                        ++decoded;
                });
        const int descriptorsAtStart = procfig::openDescriptors();

        rig.setText("txtTimerSet", QStringLiteral("50"));
        rig.click("cmdOneM");
        runEventLoopFor(warmUpSeconds * 1000);

        // Samples every second from the end of the warm-up on.
        QList<qint64> resident;
        const double cpuBefore = procfig::cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        for (int s = warmUpSeconds; s < runSeconds; ++s) {
            resident << residentBytes();
            runEventLoopFor(1000);
        }
        resident << residentBytes();
        const double cpuShare = (procfig::cpuSeconds() - cpuBefore) / (wall.elapsed() / 1000.0);

        rig.click("cmdStopOnce");
        const auto requests = [&] { return int(sim.loggedRequests().size()); };
        const auto events = [&] { return rig.text("lblErrCounter").toInt() - 1; };
        // The last request's reply may still be on the line.
        (void) QTest::qWaitFor([&] { return decoded >= requests(); }, 1000);
        const int sent = rig.text("lblCounter").toInt() - 1;
        const int descriptorsAtEnd = procfig::openDescriptors();

        const int n = std::min<int>(3, int(resident.size()));
        const qint64 afterWarmUp = medianOf(resident.mid(0, n));
        const qint64 atEnd = medianOf(resident.mid(resident.size() - n));
        qInfo("%d s of polling at 50 ms against co2sim at 9600 baud, the first %d s warm-up:",
              runSeconds, warmUpSeconds);
        qInfo("  requests sent %d, in co2sim's log %d; events counted %d; replies decoded %d", sent,
              requests(), events(), decoded);
        qInfo("  resident memory after warm-up %.2f MiB, at the end %.2f MiB, growth %+lld KiB",
              afterWarmUp / 1048576.0, atEnd / 1048576.0, (atEnd - afterWarmUp) / 1024);
        qInfo("  open file descriptors at the start %d, at the end %d", descriptorsAtStart,
              descriptorsAtEnd);
        qInfo("  CPU while polling: %.1f %% of a core", 100 * cpuShare);

        QVERIFY(rig.notifier.notices.isEmpty());
        QCOMPARE(requests(), sent);
        QVERIFY(decoded > runSeconds * 10); // about 20 a second: polling did run
        QCOMPARE(descriptorsAtEnd, descriptorsAtStart);
#ifdef CO2_UNDER_ASAN
        // Under AddressSanitizer the window runs several times slower, and a reply that comes
        // after the next tick is discarded by that tick's query, as the polling rules have
        // it; the sanitizer also keeps freed memory in quarantine, so resident memory grows
        // without a leak. Both are shown above; the plain build's run checks them.
        qInfo("  (answers and resident memory not checked under AddressSanitizer)");
#else
        QVERIFY2(requests() - decoded <= 1, "requests went unanswered");
        QVERIFY2(requests() - events() <= 1, "replies went uncounted");
        QVERIFY2(atEnd - afterWarmUp < 1024 * 1024, "resident memory grew by 1 MiB or more");
#endif
    }
};

QTEST_MAIN(tst_soak)
#include "tst_soak.moc"
