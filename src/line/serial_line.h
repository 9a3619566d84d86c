#pragma once

// A byte line on a serial port of this computer, at 8N1 (serial_device.h does the system's
// part). open() opens the port or fails at once: isOpen() tells which as soon as open()
// returns. The signal (opened() or openFailed()) is emitted from the event loop, as on every line.

#include "byte_line.h"
#include "serial_device.h"

#include <memory>

namespace line {

class SerialLine final : public ByteLine
{
    Q_OBJECT

public:
    explicit SerialLine(QString device, QObject *parent = nullptr);
    ~SerialLine() override;

    void open(const LineOptions &options) override;
    void close() override;
    bool isOpen() const override { return m_device != nullptr; }
    bool setsRate() const override { return true; }
    bool setBaudRate(int baud) override;

    qint64 write(const QByteArray &bytes) override;
    QByteArray readAll() override;
    qint64 bytesAvailable() const override;
    void discardInput() override;
    void setReadWakeThreshold(int bytes) override;

    QString describe() const override { return m_path; }

private:
    void onFailed(const QString &reason);

    QString m_path;
    std::unique_ptr<SerialDevice> m_device;
    quint64 m_openRound = 0; // an open's signal is dropped after a later close() or open()
};

} // namespace line
