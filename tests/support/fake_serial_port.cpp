#include "fake_serial_port.h"

bool FakeSerialPort::open(const QString &device, qint32 baudRate)
{
    if (m_held.contains(device)) {
        m_error = QStringLiteral("Permission denied");
        return false;
    }
    m_device = device;
    m_baudRate = baudRate;
    m_open = true;
    m_input.clear();
    m_error.clear();
    ++m_openCount;
    return true;
}

void FakeSerialPort::close()
{
    if (!m_closeFails)
        m_open = false;
}

bool FakeSerialPort::setBaudRate(qint32 baudRate)
{
    m_baudRate = baudRate;
    return true;
}

qint64 FakeSerialPort::write(const QByteArray &bytes)
{
    if (!m_open)
        return -1;
    m_writes.append(bytes);
    return bytes.size();
}

QByteArray FakeSerialPort::readAll()
{
    return std::exchange(m_input, {});
}

void FakeSerialPort::feed(const QByteArray &bytes)
{
    if (!m_open)
        return;
    m_input.append(bytes);
    emit bytesArrived();
}

void FakeSerialPort::unplug()
{
    if (!m_open)
        return;
    m_open = false;
    m_error = QStringLiteral("Input/output error");
    emit failed();
}
