#pragma once

// The real window with the Qt serial backend, and co2sim behind one of its ports: the module
// is linked as COMn in the window's own directory, beside its comm.set. Each bench has its
// own directory, so benches run side by side.

#include "link/qt_serial_port.h"
#include "process_figures.h"
#include "sim_process.h"
#include "window_rig.h"

#include <QEventLoop>
#include <QTimer>

using SimWindowRig = BasicWindowRig<QtSerialPort>;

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

// Lets the event loop run alone for ms milliseconds: the window's timers and ports work as
// in the tool, with no wake-ups of the test's own (QTest::qWait would add some) in a
// measurement of what the tool costs.
inline void runEventLoopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
