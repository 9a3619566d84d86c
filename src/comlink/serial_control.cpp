#include "serial_control.h"

#include "link_logging.h"

#include <QRegularExpression>

namespace comlink {

QString lineSettingsText(qint32 rate)
{
    return QStringLiteral("%1,N,8,1").arg(rate);
}

SerialControl::SerialControl(LineMaker makeLine, ports::ComMapping mapping, QObject *parent)
    : QObject(parent)
    , m_port(std::move(makeLine))
    , m_mapping(std::move(mapping))
{
    connect(&m_port, &WindowLine::bytesArrived, this, &SerialControl::onBytesArrived);
    connect(&m_port, &WindowLine::openFailed, this, &SerialControl::refused);
    connect(&m_port, &WindowLine::failed, this, [this](const QString &reason) {
        qCDebug(lcLink) << "COM" << m_commPort << "failed and was closed:" << reason;
        m_lastError = reason;
        emit onComm(CommEvent::PortFailed);
    });
}

void SerialControl::refused(const QString &reason)
{
    m_lastError = reason;
    qCDebug(lcLink) << "COM" << m_commPort << "did not open:" << reason;
    emit openFailed(m_commPort, reason);
}

bool SerialControl::setCommPort(int commPort)
{
    if (m_port.isOpen() || commPort < 1)
        return false;
    m_commPort = commPort;
    return true;
}

bool SerialControl::setSettings(const QString &settings)
{
    static const QRegularExpression form(QStringLiteral("^([0-9]{1,9}),N,8,1$"));
    const auto match = form.match(settings);
    const qint32 rate = match.hasMatch() ? match.captured(1).toInt() : 0;
    if (rate <= 0)
        return false;
    if (m_port.isOpen() && !m_port.setBaudRate(rate))
        return false;
    m_baudRate = rate;
    return true;
}

QString SerialControl::settings() const
{
    return lineSettingsText(m_baudRate);
}

bool SerialControl::setPortOpen(bool open)
{
    if (!open) {
        qCDebug(lcLink) << "closing COM" << m_commPort;
        return m_port.close();
    }
    if (m_port.isOpen())
        return true;
    const ports::ComTarget target = m_mapping.target(m_commPort);
    if (target.device.isEmpty()) {
        refused(target.problem.isEmpty() ? QStringLiteral("COM%1 stands for no device here").arg(m_commPort)
                                         : target.problem);
        return false;
    }
    m_lastError.clear();
    // A device that does not open says why from the event loop, as a network line does.
    if (!m_port.open(target.device, m_baudRate))
        return false;
    qCDebug(lcLink) << "COM" << m_commPort << target.device << "open at" << m_baudRate;
    return true;
}

bool SerialControl::portOpen() const
{
    return m_port.isOpen();
}

void SerialControl::clearInBuffer()
{
    m_port.discardInput();
}

void SerialControl::clearOutBuffer()
{
    m_port.discardOutput();
}

void SerialControl::setRThreshold(int n)
{
    m_rThreshold = std::max(n, 0);
    wakeForTheRest();
}

QByteArray SerialControl::input()
{
    QByteArray bytes = m_port.readAll();
    wakeForTheRest();
    return bytes;
}

// The port need not wake us before the threshold can be reached. At threshold 0 the bytes are
// not wanted, and the port keeps whatever it was set to.
void SerialControl::wakeForTheRest()
{
    if (m_rThreshold > 0 && m_port.isOpen())
        m_port.setReadWakeThreshold(m_rThreshold);
}

void SerialControl::output(const QByteArray &bytes)
{
    m_port.write(bytes);
}

// Bytes come in chunks of any size; the event comes once the threshold is reached. The
// receive handler takes every byte that waits, so the next event again needs a whole
// threshold's worth of new bytes.
void SerialControl::onBytesArrived()
{
    if (!m_port.isOpen())
        return; // a late wake after the port closed or failed: nothing is there to take
    if (m_rThreshold > 0 && m_port.bytesAvailable() >= m_rThreshold)
        emit onComm(CommEvent::Receive);
    else
        wakeForTheRest();
}

} // namespace comlink
