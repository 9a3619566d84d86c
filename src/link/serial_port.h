#pragma once

// The one interface behind which the serial hardware sits.
//
// The line is always 8 data bits, no parity, 1 stop bit; only the rate varies. The Qt
// backend drives a real port, the fake lets tests feed bytes and pull the plug.

#include <QByteArray>
#include <QObject>
#include <QString>

class SerialPort : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~SerialPort() override;

    // Opens the device at the given rate, 8N1. False, with errorString() set, on failure.
    virtual bool open(const QString &device, qint32 baudRate) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Changes the rate of an open port; false when the port refuses it.
    virtual bool setBaudRate(qint32 baudRate) = 0;

    virtual qint64 write(const QByteArray &bytes) = 0;
    virtual QByteArray readAll() = 0;
    virtual qint64 bytesAvailable() const = 0;
    virtual void discardInput() = 0;
    virtual void discardOutput() = 0;

    virtual QString errorString() const = 0;

    // A hint: the program need not hear of arriving bytes until this many wait. The Qt backend
    // hands it to the terminal driver, which then wakes the program once for a whole reply
    // rather than once for every byte of it; a port that cannot takes no notice.
    virtual void setReadWakeThreshold(int bytes) { Q_UNUSED(bytes) }

signals:
    // New bytes wait to be read.
    void bytesArrived();
    // The open port failed (the device went away). The port is already closed when this is
    // emitted, and it is emitted once per failure.
    void failed();
};
