#pragma once

// The simulated module, wired together:
//
//   PtyLine --bytes--> RequestFramer --request--> log, ModuleBus (a RegisterMap a station)
//     --reply--> applyAnswerFaults, applyFaults, planChunks --> PacedWriter --bytes--> PtyLine
//
// A module that answers at one rate only hears requests while the line is set to it. With
// --echo, each request goes back on the line first, as an adapter that echoes sends it.
//
// Paced at a baud rate, the line carries the request in time too: its reply begins once
// the request would have crossed the wire and 3.5 characters of silence have ended it.
//
// A timer drifts the measurements unless they are fixed. After the reply that the hang-up
// option names, the line is hung up and finished() tells the program to exit.

#include "measurement_drift.h"
#include "module_bus.h"
#include "paced_writer.h"
#include "pty_line.h"
#include "request_framer.h"
#include "sim_options.h"

#include <QFile>
#include <QObject>
#include <QTimer>

#include <vector>

class ModuleSimulator : public QObject
{
    Q_OBJECT

public:
    explicit ModuleSimulator(SimOptions options, QObject *parent = nullptr);

    // Opens the terminal, makes the link and the log. False with *error on failure.
    bool start(QString *error);

    // The path programs open: the link when there is one, else the terminal.
    QString path() const;

signals:
    void finished();

private:
    void onRequest(const QByteArray &request);
    void onReplySent(int replyNumber);
    void driftMeasurements();
    qint64 turnaroundNs(qsizetype requestBytes) const;
    void hangUpOnceRead();

    SimOptions m_options;
    PtyLine m_line;
    RequestFramer m_framer;
    PacedWriter m_writer;
    ModuleBus m_bus;
    std::vector<MeasurementDrift> m_drifts; // one a module, in the order of m_bus.stations()
    QTimer m_driftTimer;
    QTimer m_hangupPoll;
    int m_hangupPolls = 0;
    QFile m_log;
    int m_replies = 0;
};
