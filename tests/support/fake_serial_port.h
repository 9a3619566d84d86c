#pragma once

#include "comlink/window_line.h"

#include <QPointer>
#include <QSet>

class FakeLine;

// The window's serial hardware for tests: the lines it makes (lineMaker()) stand for the
// devices COMn leads to. Tests feed the bytes "received", read what was written, hold a
// device as if another program had it, and pull the plug; what they see is the line open now.
class FakeSerialPort final : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~FakeSerialPort() override;

    comlink::LineMaker lineMaker();

    bool isOpen() const;
    // Bytes received and not yet read by the window.
    qint64 bytesAvailable() const;
    // Bytes arriving from the module, in one chunk.
    void feed(const QByteArray &bytes);
    // The device goes away while open: the line closes and reports one failure.
    void unplug();
    // Opening this device fails, as when another program holds it.
    void holdDevice(const QString &device) { m_held.insert(device); }
    void releaseDevice(const QString &device) { m_held.remove(device); }
    // Closing the line fails (it stays open).
    void setCloseFails(bool fails) { m_closeFails = fails; }

    QString device() const { return m_device; }
    qint32 baudRate() const { return m_baudRate; }
    // Every write, in order.
    const QList<QByteArray> &writes() const { return m_writes; }
    void clearWrites() { m_writes.clear(); }
    int openCount() const { return m_openCount; }

private:
    friend class FakeLine;

    QPointer<FakeLine> m_current; // the line last opened
    bool m_closeFails = false;
    QString m_device;
    qint32 m_baudRate = 0;
    QList<QByteArray> m_writes;
    QSet<QString> m_held;
    int m_openCount = 0;
};
