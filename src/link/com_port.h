#pragma once

// The window's port: what COMn stands for, a device through QSerialPort or a network line
// (ports/com_mapping.h), chosen at each open by what it is given. Everything else goes to
// the one last opened.

#include "network_port.h"
#include "qt_serial_port.h"

class ComPort final : public SerialPort
{
    Q_OBJECT

public:
    explicit ComPort(QObject *parent = nullptr);
    // network: the port for network addresses (tests give one with lines of their own).
    explicit ComPort(NetworkPort::LineMaker makeLine, QObject *parent = nullptr);

    bool open(const QString &deviceOrAddress, qint32 baudRate) override;
    void close() override { m_active->close(); }
    bool isOpen() const override { return m_active->isOpen(); }
    bool setBaudRate(qint32 baudRate) override { return m_active->setBaudRate(baudRate); }
    qint64 write(const QByteArray &bytes) override { return m_active->write(bytes); }
    QByteArray readAll() override { return m_active->readAll(); }
    qint64 bytesAvailable() const override { return m_active->bytesAvailable(); }
    void discardInput() override { m_active->discardInput(); }
    void discardOutput() override { m_active->discardOutput(); }
    QString errorString() const override { return m_active->errorString(); }
    void setReadWakeThreshold(int bytes) override { m_active->setReadWakeThreshold(bytes); }

    QtSerialPort &serial() { return m_serial; }
    NetworkPort &network() { return m_network; }

private:
    void forward(SerialPort &port);

    QtSerialPort m_serial;
    NetworkPort m_network;
    SerialPort *m_active = &m_serial;
};
