#include "com_port.h"

#include "line/line_address.h"

ComPort::ComPort(QObject *parent)
    : SerialPort(parent)
{
    forward(m_serial);
    forward(m_network);
}

ComPort::ComPort(NetworkPort::LineMaker makeLine, QObject *parent)
    : SerialPort(parent)
    , m_network(std::move(makeLine))
{
    forward(m_serial);
    forward(m_network);
}

void ComPort::forward(SerialPort &port)
{
    connect(&port, &SerialPort::bytesArrived, this, [this, &port] {
        if (&port == m_active)
            emit bytesArrived();
    });
    connect(&port, &SerialPort::failed, this, [this, &port] {
        if (&port == m_active)
            emit failed();
    });
}

bool ComPort::open(const QString &deviceOrAddress, qint32 baudRate)
{
    m_active->close();
    m_active = line::isNetworkAddress(deviceOrAddress) ? static_cast<SerialPort *>(&m_network)
                                                       : &m_serial;
    return m_active->open(deviceOrAddress, baudRate);
}
