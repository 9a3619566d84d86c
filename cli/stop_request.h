#pragma once

// Ctrl-C (and SIGTERM on Linux, closing the console on Windows) as a request to stop:
// commands end after the exchange under way, with whole rows and their summary, rather than
// being killed in the middle of a line. A second one ends the program at once, the usual way
// (stop_signal.h).

#include <QObject>

#include <memory>

class QEventLoop;

namespace cli {

class StopSignal;

class StopRequest : public QObject
{
    Q_OBJECT

public:
    explicit StopRequest(QObject *parent = nullptr);
    ~StopRequest() override;

    bool requested() const { return m_requested; }
    // Waits ms, the event loop running, or until a stop comes or endWait() is called.
    void wait(int ms);
    // Ends the wait under way early (nothing when none is).
    void endWait();

signals:
    void stopRequested();

private:
    void onSignal();

    bool m_requested = false;
    std::unique_ptr<StopSignal> m_signal;
    QEventLoop *m_waiting = nullptr; // the loop of the wait under way
};

} // namespace cli
