#include "serial_line.h"

#include "line_log.h"
#include "read_wake.h"

#include <QFileInfo>
#include <QTimer>

namespace line {

namespace {

bool deviceExists(const QString &device)
{
#ifdef Q_OS_WIN
    Q_UNUSED(device);
    return true; // COMn names no file
#else
    return QFileInfo::exists(device);
#endif
}

bool deviceAccessible(const QString &device)
{
#ifdef Q_OS_UNIX
    return ::access(QFile::encodeName(device).constData(), R_OK | W_OK) == 0;
#else
    Q_UNUSED(device);
    return true;
#endif
}

} // namespace

QString serialOpenFailureText(bool exists, bool accessible, QSerialPort::SerialPortError portError,
                              const QString &qtReason)
{
    if (!exists || portError == QSerialPort::DeviceNotFoundError)
        return QStringLiteral("no such device");
    if (!accessible)
        return QStringLiteral("permission denied (is the user in the dialout group?)");
    if (portError == QSerialPort::PermissionError)
        return QStringLiteral("in use by another program (%1)").arg(qtReason);
    return qtReason;
}

SerialLine::SerialLine(QString device, QObject *parent)
    : ByteLine(parent)
    , m_device(std::move(device))
{
    connect(&m_port, &QSerialPort::readyRead, this, &ByteLine::bytesArrived);
    connect(&m_port, &QSerialPort::errorOccurred, this, &SerialLine::onError);
}

SerialLine::~SerialLine()
{
    close();
}

// The device opens (or not) at once; the answer still waits for the event loop, as a network
// line's must, so that callers have one way of waiting for either.
void SerialLine::open(const LineOptions &options)
{
    close();
    m_port.setPortName(m_device);
    m_port.setBaudRate(options.baud);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setParity(QSerialPort::NoParity);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    m_wakeThreshold = 0;
    const quint64 round = ++m_openRound;
    QString failure;
    if (!m_port.open(QIODevice::ReadWrite)) {
        failure = serialOpenFailureText(deviceExists(m_device), deviceAccessible(m_device),
                                        m_port.error(), m_port.errorString());
        qCDebug(lcLine) << m_device << "did not open:" << failure;
    } else {
        qCDebug(lcLine) << m_device << "open at" << options.baud;
    }
    QTimer::singleShot(0, this, [this, round, failure] {
        if (round != m_openRound)
            return;
        if (failure.isEmpty())
            emit opened();
        else
            emit openFailed(failure);
    });
}

void SerialLine::close()
{
    ++m_openRound;
    if (m_port.isOpen())
        m_port.close();
}

bool SerialLine::isOpen() const
{
    return m_port.isOpen();
}

// QSerialPort only queues what it is given and writes it once the event loop reports the
// port writable; flush() hands it to the system now, without blocking, so that a request does
// not wait for whatever the caller does next.
qint64 SerialLine::write(const QByteArray &bytes)
{
    if (!m_port.isOpen())
        return -1;
    const qint64 queued = m_port.write(bytes);
    m_port.flush();
    return queued;
}

QByteArray SerialLine::readAll()
{
    return m_port.readAll();
}

qint64 SerialLine::bytesAvailable() const
{
    return m_port.bytesAvailable();
}

void SerialLine::discardInput()
{
    if (m_port.isOpen())
        m_port.clear(QSerialPort::Input); // the system's buffer and QSerialPort's own
}

void SerialLine::setReadWakeThreshold(int bytes)
{
    m_wakeThreshold = applyReadWakeThreshold(m_port, bytes, m_wakeThreshold);
}

// When the far end goes away (a USB adapter pulled, a pseudo-terminal's master closed),
// QSerialPort keeps the port open and reports ReadError hundreds of thousands of times a
// second. Close at the first such error and report it once.
void SerialLine::onError(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
    case QSerialPort::ResourceError:
        if (m_port.isOpen()) {
            const QString reason = m_port.errorString();
            qCDebug(lcLine) << m_device << "failed:" << reason;
            m_port.close();
            emit failed(reason);
        }
        break;
    default:
        break;
    }
}

} // namespace line
