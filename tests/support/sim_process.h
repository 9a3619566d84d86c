#pragma once

// co2sim in a child process for end-to-end tests: linked as <dir>/<linkName>, logging the
// requests it receives to <dir>/<linkName>.log, with whatever module and fault options a
// test gives. Each test has its own directory, so tests can run side by side.
//
// It can listen on the network too, beside its terminal: give listen() the addresses with
// port 0 before start(), and take the ones it listens on from listenAddress():
//
//   SimProcess sim(dir.path(), "ttyMODULE", {"--fixed", "410,2500,6000,100"});
//   sim.listen({"rtu+tcp://127.0.0.1:0", "tcp://127.0.0.1:0"});
//   QVERIFY(sim.start());
//   sim.listenAddress(1); // "tcp://127.0.0.1:40213"

#include <QProcess>
#include <QStringList>

class SimProcess
{
public:
    SimProcess(const QString &dir, const QString &linkName, const QStringList &options = {});
    ~SimProcess();

    // The co2sim executable of this build.
    static QString program();

    // Network listeners to start beside the terminal (--listen ADDRESS each).
    void listen(const QStringList &addresses) { m_listen = addresses; }

    // Starts co2sim and waits until it prints its ready lines (the link exists by then, and
    // the listeners listen).
    // False, with the reason in a warning, when it does not come up.
    [[nodiscard]] bool start();
    // Asks co2sim to exit (SIGTERM) and waits for it; it removes its link on the way.
    void stop();

    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    QString linkPath() const { return m_linkPath; }
    QString logPath() const { return m_logPath; }
    // The i-th address co2sim listens on, as it printed it ("rfc2217://[::1]:40213"), and
    // its port.
    QString listenAddress(int i = 0) const { return m_listening.value(i); }
    quint16 listenPort(int i = 0) const;
    // The requests co2sim has received so far, one hex text each ("01 03 00 00 00 04 44 09").
    QStringList loggedRequests() const;

    QProcess &process() { return m_process; }

private:
    QString m_linkPath;
    QString m_logPath;
    QStringList m_options;
    QStringList m_listen;
    QStringList m_listening;
    QProcess m_process;
};
