#pragma once

#include "link/serial_port.h"

#include <QSet>

// A SerialPort for tests: they feed the bytes "received", read what was written, hold a
// device as if another program had it, and pull the plug.
class FakeSerialPort final : public SerialPort
{
    Q_OBJECT

public:
    using SerialPort::SerialPort;

    bool open(const QString &device, qint32 baudRate) override;
    void close() override;
    bool isOpen() const override { return m_open; }
    bool setBaudRate(qint32 baudRate) override;
    qint64 write(const QByteArray &bytes) override;
    QByteArray readAll() override;
    qint64 bytesAvailable() const override { return m_input.size(); }
    void discardInput() override { m_input.clear(); }
    void discardOutput() override {}
    QString errorString() const override { return m_error; }

    // Bytes arriving from the module, in one chunk.
    void feed(const QByteArray &bytes);
    // The device goes away while open: the port closes and reports one failure.
    void unplug();
    // Opening this device fails, as when another program holds it.
    void holdDevice(const QString &device) { m_held.insert(device); }
    void releaseDevice(const QString &device) { m_held.remove(device); }
    // Closing the port fails (the port stays open).
    void setCloseFails(bool fails) { m_closeFails = fails; }

    QString device() const { return m_device; }
    qint32 baudRate() const { return m_baudRate; }
    // Every write, in order.
    const QList<QByteArray> &writes() const { return m_writes; }
    void clearWrites() { m_writes.clear(); }
    int openCount() const { return m_openCount; }

private:
    bool m_open = false;
    bool m_closeFails = false;
    QString m_device;
    qint32 m_baudRate = 0;
    QByteArray m_input;
    QList<QByteArray> m_writes;
    QSet<QString> m_held;
    QString m_error;
    int m_openCount = 0;
};
