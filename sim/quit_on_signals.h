#pragma once

// Ends the event loop on SIGTERM, SIGINT or SIGHUP (on Windows: Ctrl-C, Ctrl-Break, the
// console closed), so that the program cleans up (its link) as on a normal exit. The handler
// only hands the request to the event loop, which quits. quit_on_signals_posix.cpp and
// quit_on_signals_win.cpp.

#include <QObject>

namespace sim {

class QuitOnSignals : public QObject
{
    Q_OBJECT

public:
    explicit QuitOnSignals(QObject *parent = nullptr);
    ~QuitOnSignals() override;
};

} // namespace sim
