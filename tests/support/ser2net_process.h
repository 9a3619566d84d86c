#pragma once

// Debian's ser2net in a child process, in front of a serial device (co2sim's terminal): an
// RFC 2217 accepter and a raw TCP accepter, each on a free loopback port, configured from the
// documented example (docs/examples/ser2net.yaml) in a file of the test's own folder. An
// independent serial server for the network lines.

#include <QProcess>
#include <QString>

class Ser2netProcess
{
public:
    // baud: the device's rate for the raw accepter (an RFC 2217 client sets its own).
    Ser2netProcess(const QString &dir, const QString &device, int baud = 9600);
    ~Ser2netProcess();

    // Starts ser2net and waits until both accepters listen. False, with the reason in a
    // warning, when it does not come up (or is not installed).
    [[nodiscard]] bool start();
    void stop();

    quint16 rfc2217Port() const { return m_rfc2217Port; }
    quint16 rawPort() const { return m_rawPort; }

private:
    QString m_dir;
    QString m_device;
    int m_baud;
    quint16 m_rfc2217Port = 0;
    quint16 m_rawPort = 0;
    QProcess m_process;
};
