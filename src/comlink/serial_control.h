#pragma once

// The serial control: a port chosen by number, opened with a line settings text such as
// "9600,N,8,1", and a receive event raised once at least RThreshold bytes wait.
//
// It always delivers raw bytes and reads every byte that waits, so it has no input mode or
// input length to set. Setters return false where the setting is refused; callers that
// "skip a failing step" simply go on.

#include "window_line.h"

#include "ports/com_mapping.h"

#include <QObject>

namespace comlink {

enum class CommEvent {
    Receive,    // RThreshold bytes (or more) wait
    PortFailed, // the open port failed and was closed (device gone)
};

class SerialControl : public QObject
{
    Q_OBJECT

public:
    // makeLine makes the line for what a COMn stands for (systemLines(), or a test's).
    SerialControl(LineMaker makeLine, ports::ComMapping mapping, QObject *parent = nullptr);

    // Refused while the port is open, and for numbers below 1.
    bool setCommPort(int commPort);
    int commPort() const { return m_commPort; }

    // Refused unless it reads "<rate>,N,8,1" with a rate above 0. Applied at once when open.
    bool setSettings(const QString &settings);
    QString settings() const;
    qint32 baudRate() const { return m_baudRate; }

    // Opening fails when the number maps to no device or the device cannot be opened
    // (missing, held by another program); the port then stays closed. A network line counts
    // as open while it connects (window_line.h).
    bool setPortOpen(bool open);
    bool portOpen() const;
    // Why the port last did not open, or failed; empty after an open that went well.
    QString lastError() const { return m_lastError; }

    void clearInBuffer();
    void clearOutBuffer();

    // 0: no receive events. n: a Receive event once at least n bytes wait.
    void setRThreshold(int n);
    int rThreshold() const { return m_rThreshold; }

    QByteArray input();
    void output(const QByteArray &bytes);

    const ports::ComMapping &mapping() const { return m_mapping; }

signals:
    void onComm(CommEvent event);
    // COMn did not open, now or (a network line) once its connection failed: why, for people.
    void openFailed(int commPort, const QString &reason);

private:
    void onBytesArrived();
    void wakeForTheRest();
    void refused(const QString &reason);

    WindowLine m_port;
    ports::ComMapping m_mapping;
    int m_commPort = 1;
    qint32 m_baudRate = 9600;
    int m_rThreshold = 0;
    QString m_lastError;
};

// The line settings text of a rate: "9600,N,8,1".
QString lineSettingsText(qint32 rate);

} // namespace comlink
