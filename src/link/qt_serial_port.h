#pragma once

#include "serial_port.h"

#include <QSerialPort>

// SerialPort on a real device through QSerialPort.
class QtSerialPort final : public SerialPort
{
    Q_OBJECT

public:
    explicit QtSerialPort(QObject *parent = nullptr);

    bool open(const QString &device, qint32 baudRate) override;
    void close() override;
    bool isOpen() const override;
    bool setBaudRate(qint32 baudRate) override;
    qint64 write(const QByteArray &bytes) override;
    QByteArray readAll() override;
    qint64 bytesAvailable() const override;
    void discardInput() override;
    void discardOutput() override;
    QString errorString() const override;
    void setReadWakeThreshold(int bytes) override;

    // Bytes that the terminal driver holds and QSerialPort has not yet been woken for (below
    // the wake threshold): with bytesAvailable(), everything that came and was not read.
    qint64 bytesWaitingInTheSystem() const;

private:
    void onError(QSerialPort::SerialPortError error);

    QSerialPort m_port;
    int m_wakeThreshold = 0; // what the terminal was last given; 0: QSerialPort's own setting
};
