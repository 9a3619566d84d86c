#include "qt_serial_port.h"

#include "line/read_wake.h"

#ifdef Q_OS_UNIX
#include <sys/ioctl.h>
#endif

QtSerialPort::QtSerialPort(QObject *parent)
    : SerialPort(parent)
{
    connect(&m_port, &QSerialPort::readyRead, this, &SerialPort::bytesArrived);
    connect(&m_port, &QSerialPort::errorOccurred, this, &QtSerialPort::onError);
}

bool QtSerialPort::open(const QString &device, qint32 baudRate)
{
    if (m_port.isOpen())
        m_port.close();
    m_port.setPortName(device);
    m_port.setBaudRate(baudRate);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setParity(QSerialPort::NoParity);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    m_wakeThreshold = 0;
    return m_port.open(QIODevice::ReadWrite);
}

void QtSerialPort::close()
{
    if (m_port.isOpen())
        m_port.close();
}

bool QtSerialPort::isOpen() const
{
    return m_port.isOpen();
}

// QSerialPort writes its whole terminal settings again on a change of rate, VMIN among them.
bool QtSerialPort::setBaudRate(qint32 baudRate)
{
    m_wakeThreshold = 0;
    return m_port.setBaudRate(baudRate);
}

// Thirteen wakes of the event loop for a measurement reply become one (line/read_wake.h).
void QtSerialPort::setReadWakeThreshold(int bytes)
{
    m_wakeThreshold = line::applyReadWakeThreshold(m_port, bytes, m_wakeThreshold);
}

qint64 QtSerialPort::bytesWaitingInTheSystem() const
{
#ifdef Q_OS_UNIX
    int waiting = 0;
    if (m_port.isOpen() && ::ioctl(int(m_port.handle()), FIONREAD, &waiting) == 0)
        return waiting;
#endif
    return 0;
}

// QSerialPort only queues what it is given and writes it once the event loop reports the
// port writable, which is after the repaints that the sending handler caused: the request
// would leave a repaint late. flush() hands it to the system now, without blocking.
qint64 QtSerialPort::write(const QByteArray &bytes)
{
    const qint64 queued = m_port.write(bytes);
    m_port.flush();
    return queued;
}

QByteArray QtSerialPort::readAll()
{
    return m_port.readAll();
}

qint64 QtSerialPort::bytesAvailable() const
{
    return m_port.bytesAvailable();
}

void QtSerialPort::discardInput()
{
    if (m_port.isOpen())
        m_port.clear(QSerialPort::Input);
}

void QtSerialPort::discardOutput()
{
    if (m_port.isOpen())
        m_port.clear(QSerialPort::Output);
}

QString QtSerialPort::errorString() const
{
    return m_port.errorString();
}

// When the far end goes away (a USB adapter pulled, a pseudo-terminal's master closed),
// QSerialPort keeps the port open and reports ReadError hundreds of thousands of times a
// second. Close at the first such error and report it once: the next command then finds
// the port closed and says so, and the tool sits idle meanwhile.
void QtSerialPort::onError(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
    case QSerialPort::ResourceError:
        if (m_port.isOpen()) {
            m_port.close();
            emit failed();
        }
        break;
    default:
        break;
    }
}
