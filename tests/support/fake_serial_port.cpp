/*
 * Stands in for a serial device, with test and window at either end of a FakeLine. Each line made
 * writes what the window does (device, rate, bytes sent) straight into the FakeSerialPort, and on
 * opening makes itself the current line. feed() and unplug() go the other way, through that
 * current line, which raises the signals. Both sides hold the other by QPointer, so either may be
 * destroyed first.
 */
#include "fake_serial_port.h"

#include <QTimer>

// One line the window opened: a device opens, or not, within open(), as a serial line does.
class FakeLine final : public line::ByteLine
{
public:
    FakeLine(FakeSerialPort &hardware, QString device)
        : m_hardware(&hardware)
        , m_device(std::move(device))
    {}

    void open(const line::LineOptions &options) override
    {
        if (!m_hardware)
            return;
        FakeSerialPort &hw = *m_hardware;
        if (hw.m_held.contains(m_device)) {
            // Answered from the event loop, so the caller is back from open() first; with this as
            // context, a line deleted meanwhile says nothing.
            QTimer::singleShot(0, this, [this] {
                emit openFailed(QStringLiteral("in use by another program"));
            });
            return;
        }
        m_open = true;
        m_input.clear();
        hw.m_current = this;
        hw.m_device = m_device;
        hw.m_baudRate = options.baud;
        ++hw.m_openCount;
        // A close() before the event loop runs again leaves m_open false, and the queued opened()
        // is then not sent.
        QTimer::singleShot(0, this, [this] {
            if (m_open)
                emit opened();
        });
    }
    void close() override
    {
        if (!m_hardware || !m_hardware->m_closeFails)
            m_open = false;
    }
    bool isOpen() const override { return m_open; }
    bool setsRate() const override { return true; }
    bool setBaudRate(int baud) override
    {
        if (m_hardware && m_open)
            m_hardware->m_baudRate = baud;
        return m_open;
    }
    qint64 write(const QByteArray &bytes) override
    {
        if (!m_open || !m_hardware)
            return -1;
        m_hardware->m_writes.append(bytes);
        return bytes.size();
    }
    QByteArray readAll() override { return std::exchange(m_input, {}); }
    qint64 bytesAvailable() const override { return m_input.size(); }
    void discardInput() override { m_input.clear(); }
    QString describe() const override { return m_device; }

    void feed(const QByteArray &bytes)
    {
        // Bytes fed to a closed line are lost, not kept for the next open.
        if (!m_open)
            return;
        m_input.append(bytes);
        emit bytesArrived();
    }
    void unplug()
    {
        if (!m_open)
            return;
        // Cleared before the signal, so a handler of failed() already sees the line closed and a
        // second unplug() reports nothing.
        m_open = false;
        emit failed(QStringLiteral("Input/output error"));
    }

private:
    QPointer<FakeSerialPort> m_hardware;
    QString m_device;
    bool m_open = false;
    QByteArray m_input;
};

FakeSerialPort::~FakeSerialPort() = default;

comlink::LineMaker FakeSerialPort::lineMaker()
{
    // The maker holds a plain pointer to this port and must not be called after the port is gone.
    return [this](const QString &device) -> std::unique_ptr<line::ByteLine> {
        return std::make_unique<FakeLine>(*this, device);
    };
}

bool FakeSerialPort::isOpen() const
{
    return m_current && m_current->isOpen();
}

qint64 FakeSerialPort::bytesAvailable() const
{
    return m_current ? m_current->bytesAvailable() : 0;
}

void FakeSerialPort::feed(const QByteArray &bytes)
{
    if (m_current)
        m_current->feed(bytes);
}

void FakeSerialPort::unplug()
{
    if (m_current)
        m_current->unplug();
}
