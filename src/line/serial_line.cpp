/*
 * Drives one serial port through a device object; a null pointer means the line is closed. Opening
 * replaces that object at once, but the outcome is announced later, from the event loop. A counter
 * raised by every open, close and failure tells a queued announcement whether it is still current.
 * Refusals are sorted into kinds first, then turned into the text the signal carries.
 */
#include "serial_line.h"

#include "line_log.h"

#include <QTimer>

namespace line {

QString serialOpenFailureText(const SerialOpenFailure &failure)
{
    switch (failure.kind) {
    case SerialOpenFailure::Kind::Missing:
        return QStringLiteral("no such device");
    case SerialOpenFailure::Kind::NoPermission:
        return QStringLiteral("permission denied (is the user in the dialout group?)");
    case SerialOpenFailure::Kind::InUse:
        return failure.detail.isEmpty()
                   ? QStringLiteral("in use by another program")
                   : QStringLiteral("in use by another program (%1)").arg(failure.detail);
    case SerialOpenFailure::Kind::Other:
        break;
    }
    return failure.detail;
}

SerialOpenFailure windowsOpenFailure(unsigned long error, const QString &systemText)
{
    switch (error) {
    case 2:   // ERROR_FILE_NOT_FOUND: no such COM port
    case 3:   // ERROR_PATH_NOT_FOUND
    case 20:  // ERROR_BAD_UNIT
    case 55:  // ERROR_DEV_NOT_EXIST: an adapter pulled
    case 123: // ERROR_INVALID_NAME
        return {SerialOpenFailure::Kind::Missing, {}};
    // Error 5 counts as a port in use, not as a missing permission: Windows refuses a second open
    // of a COM port with it.
    case 5:   // ERROR_ACCESS_DENIED
    case 32:  // ERROR_SHARING_VIOLATION
    case 170: // ERROR_BUSY
        return {SerialOpenFailure::Kind::InUse,
                QStringLiteral("Windows does not say which program; %1").arg(systemText)};
    default:
        return {SerialOpenFailure::Kind::Other, systemText};
    }
}

SerialDevice::~SerialDevice() = default;

SerialLine::SerialLine(QString device, QObject *parent)
    : ByteLine(parent)
    , m_path(std::move(device))
{}

SerialLine::~SerialLine()
{
    close();
}

void SerialLine::open(const LineOptions &options)
{
    close();
    // From a counter of 0, close() makes it 1 and this open takes 2. A close() before the timer
    // fires makes it 3, so the lambda finds 2 != 3 and emits nothing.
    const quint64 round = ++m_openRound;
    SerialOpenFailure failure;
    m_device = openSerialDevice(
        m_path, options.baud,
        {[this] { emit bytesArrived(); }, [this](const QString &reason) { onFailed(reason); }},
        this, &failure);
    const QString refusal = m_device ? QString() : serialOpenFailureText(failure);
    if (m_device)
        qCDebug(lcLine) << m_path << "open at" << options.baud;
    else
        qCDebug(lcLine) << m_path << "did not open:" << refusal;
    // With this line as the timer's context, destroying the line also cancels the pending call.
    QTimer::singleShot(0, this, [this, round, refusal] {
        if (round != m_openRound)
            return;
        if (refusal.isEmpty())
            emit opened();
        else
            emit openFailed(refusal);
    });
}

void SerialLine::close()
{
    ++m_openRound;
    m_device.reset();
}

bool SerialLine::setBaudRate(int baud)
{
    return m_device && m_device->setBaudRate(baud);
}

qint64 SerialLine::write(const QByteArray &bytes)
{
    // -1 tells a closed line from a write that took 0 bytes.
    return m_device ? m_device->write(bytes) : -1;
}

QByteArray SerialLine::readAll()
{
    return m_device ? m_device->readAll() : QByteArray();
}

qint64 SerialLine::bytesAvailable() const
{
    return m_device ? m_device->bytesAvailable() : 0;
}

void SerialLine::discardInput()
{
    if (m_device)
        m_device->discardInput();
}

void SerialLine::setReadWakeThreshold(int bytes)
{
    if (m_device)
        m_device->setReadWakeThreshold(bytes);
}

// The device has already closed itself; it is deleted, and the line reports the reason once.
void SerialLine::onFailed(const QString &reason)
{
    qCDebug(lcLine) << m_path << "failed:" << reason;
    // Drops an opened() still queued, so a port that fails right after opening reports only
    // failed().
    ++m_openRound;
    m_device.reset();
    emit failed(reason);
}

} // namespace line
