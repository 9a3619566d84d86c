#pragma once

// A byte line on a serial device of this computer, at 8N1.

#include "byte_line.h"

#include <QSerialPort>

namespace line {

class SerialLine final : public ByteLine
{
    Q_OBJECT

public:
    explicit SerialLine(QString device, QObject *parent = nullptr);
    ~SerialLine() override;

    void open(const LineOptions &options) override;
    void close() override;
    bool isOpen() const override;
    bool setsRate() const override { return true; }

    qint64 write(const QByteArray &bytes) override;
    QByteArray readAll() override;
    qint64 bytesAvailable() const override;
    void discardInput() override;
    void setReadWakeThreshold(int bytes) override;

    QString describe() const override { return m_device; }

private:
    void onError(QSerialPort::SerialPortError error);

    QString m_device;
    QSerialPort m_port;
    int m_wakeThreshold = 0; // what the terminal was last given; 0: QSerialPort's own setting
    quint64 m_openRound = 0; // an open's answer is dropped once a close or a later open came
};

// Why a serial device did not open, for people: the device missing, no permission (the
// dialout group), held by another program (QSerialPort's lock file, or the port opened for
// exclusive use: both a PermissionError on a device the user may open), or else Qt's words.
// exists and accessible describe the device; portError and qtReason come from Qt.
QString serialOpenFailureText(bool exists, bool accessible, QSerialPort::SerialPortError portError,
                              const QString &qtReason);

} // namespace line
