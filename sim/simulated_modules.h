#pragma once

// The modules on the bus, whatever line leads to them: their registers, their drifting
// measurements, the log of what they hear, and the faults that shape their replies. The
// pseudo-terminal and every network listener put their requests here, so that a value
// written through one is read through any other.
//
//   request --log--> rate check --> ModuleBus --> applyAnswerFaults, applyFaults, planChunks

#include "measurement_drift.h"
#include "module_bus.h"
#include "sim_options.h"

#include <QFile>
#include <QObject>
#include <QTimer>

#include <optional>
#include <vector>

namespace sim {

class SimulatedModules : public QObject
{
    Q_OBJECT

public:
    explicit SimulatedModules(const SimOptions &options, QObject *parent = nullptr);

    // Opens the log and starts the drift. False with *error on failure.
    bool start(QString *error);
    void stop();

    struct Reply
    {
        int number = 0;           // counted from 1 over every line
        QList<TimedChunk> chunks; // what goes on the line; empty when the fault drops it
    };

    // What the modules answer to a request heard at lineBaud, or nothing when none answers.
    // lineBaud 0: the line runs at the modules' own rate, as behind a serial server set up
    // for them; below 0: a rate nobody can tell, at which a module set to one hears nothing.
    std::optional<Reply> hear(const QByteArray &request, int lineBaud);

private:
    void driftMeasurements();

    const SimOptions &m_options;
    ModuleBus m_bus;
    std::vector<MeasurementDrift> m_drifts; // one a module, in the order of m_bus.stations()
    QTimer m_driftTimer;
    QFile m_log;
    int m_replies = 0;
};

} // namespace sim
