#pragma once

// The simulated module, wired together:
//
//   PtyLine --bytes--> RequestFramer --request--> SimulatedModules --chunks--> PacedWriter
//     --bytes--> PtyLine
//
// A module that answers at one rate only hears requests while the line is set to it. With
// --echo, each request goes back on the line first, as an adapter that echoes sends it.
//
// Paced at a baud rate, the line carries the request in time too: its reply begins once
// the request would have crossed the wire and 3.5 characters of silence have ended it.
//
// After the reply that the hang-up option names, the line is hung up and finished() tells the
// program to exit.

#include "module_terminal.h"
#include "paced_writer.h"
#include "pty_line.h"
#include "request_framer.h"
#include "sim_options.h"
#include "simulated_modules.h"

#include <QObject>
#include <QTimer>

namespace sim {

class ModuleSimulator final : public ModuleTerminal
{
    Q_OBJECT

public:
    ModuleSimulator(const SimOptions &options, SimulatedModules &modules,
                    QObject *parent = nullptr);

    bool start(QString *error) override;
    QString path() const override;

private:
    void onRequest(const QByteArray &request);
    void onReplySent(int replyNumber);
    qint64 turnaroundNs(qsizetype requestBytes) const;
    void hangUpOnceRead();

    const SimOptions &m_options;
    SimulatedModules &m_modules;
    PtyLine m_line;
    RequestFramer m_framer;
    PacedWriter m_writer;
    QTimer m_hangupPoll;
    int m_hangupPolls = 0;
};

} // namespace sim
