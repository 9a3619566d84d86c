#pragma once

// co2sim in a child process for end-to-end tests: linked as <dir>/<linkName>, logging the
// requests it receives to <dir>/<linkName>.log, with whatever module and fault options a
// test gives. Each test has its own directory, so tests can run side by side.

#include <QProcess>
#include <QStringList>

class SimProcess
{
public:
    SimProcess(const QString &dir, const QString &linkName, const QStringList &options = {});
    ~SimProcess();

    // The co2sim executable of this build.
    static QString program();

    // Starts co2sim and waits until it prints its ready line (the link exists by then).
    // False, with the reason in a warning, when it does not come up.
    [[nodiscard]] bool start();
    // Asks co2sim to exit (SIGTERM) and waits for it; it removes its link on the way.
    void stop();

    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    QString linkPath() const { return m_linkPath; }
    QString logPath() const { return m_logPath; }
    // The requests co2sim has received so far, one hex text each ("01 03 00 00 00 04 44 09").
    QStringList loggedRequests() const;

    QProcess &process() { return m_process; }

private:
    QString m_linkPath;
    QString m_logPath;
    QStringList m_options;
    QProcess m_process;
};
