#pragma once

// The real window on the system's lines, and co2sim behind one of its ports: the module
// is linked as COMn in the window's own directory, beside its comm.set. Each bench has its
// own directory, so benches run side by side.

#include "process_figures.h"
#include "sim_process.h"
#include "window_rig.h"

#include "run_event_loop.h"

using SimWindowRig = BasicWindowRig<SystemLines>;

struct SimBench
{
    SimWindowRig rig;
    SimProcess sim;

    SimBench(const QByteArray &commSet, const QString &linkName, const QStringList &simOptions)
        : rig(commSet)
        , sim(rig.dir.path(), linkName, simOptions)
    {}

    // co2sim up, then the window, which opens the stored port as it starts.
    bool open()
    {
        if (!sim.start())
            return false;
        rig.open();
        return rig.window->control().portOpen();
    }
};

// The module most end-to-end tests talk to: co2sim with fixed measurements (410 ppm,
// 25.00 °C, 60.00 %Rh, 100 Lux) linked as COM4, the window on COM4 at 19200 baud.
struct FixedModuleBench : SimBench
{
    // moreOptions: further co2sim options (a station, faults).
    explicit FixedModuleBench(const QStringList &moreOptions = {})
        : SimBench(QByteArray("4,19200\r\n"), QStringLiteral("COM4"),
                   QStringList{QStringLiteral("--fixed"), QStringLiteral("410,2500,6000,100")}
                       + moreOptions)
    {}

    // Its reply to "单次" with the window's defaults, as the receive trace shows it.
    static constexpr char16_t kReply[] = u" 01 03 08 01 9A 09 C4 17 70 00 64 9A DE";

    // The four boxes show its measurements.
    static void verifyValues(const SimWindowRig &rig)
    {
        QCOMPARE(rig.text("txtValue_0"), QStringLiteral("410"));
        QCOMPARE(rig.text("txtValue_1"), QStringLiteral("25.00"));
        QCOMPARE(rig.text("txtValue_2"), QStringLiteral("60.00"));
        QCOMPARE(rig.text("txtValue_3"), QStringLiteral("100"));
    }
};
