#include "network_port.h"

#include "line/byte_line.h"
#include "line/line_address.h"

#include "link_logging.h"

NetworkPort::NetworkPort(QObject *parent)
    : NetworkPort([](const QString &address) { return line::makeByteLine(address); }, parent)
{}

NetworkPort::NetworkPort(LineMaker makeLine, QObject *parent)
    : SerialPort(parent)
    , m_makeLine(std::move(makeLine))
{}

NetworkPort::~NetworkPort()
{
    close();
}

bool NetworkPort::open(const QString &address, qint32 baudRate)
{
    close();
    m_error.clear();
    QString error;
    if (!line::parseLineAddress(address, &error) || !line::isNetworkAddress(address)) {
        m_error
            = error.isEmpty() ? QStringLiteral("'%1' is no network address").arg(address) : error;
        return false;
    }
    m_baudRate = baudRate;
    m_bridge = {};
    m_line = m_makeLine(address);
    connect(m_line.get(), &line::ByteLine::opened, this, [this] {
        m_connecting = false;
        qCDebug(lcLink) << m_line->describe() << "connected";
        for (const QByteArray &rtu : std::exchange(m_waitingToGo, {}))
            send(rtu);
    });
    connect(m_line.get(), &line::ByteLine::openFailed, this, [this](const QString &reason) {
        qCDebug(lcLink) << m_line->describe() << "did not open:" << reason;
        m_error = reason;
        close(); // quietly, as a device that did not open
    });
    connect(m_line.get(), &line::ByteLine::failed, this, [this](const QString &reason) {
        qCDebug(lcLink) << m_line->describe() << "failed:" << reason;
        m_error = reason;
        close();
        emit failed();
    });
    connect(m_line.get(), &line::ByteLine::bytesArrived, this, &NetworkPort::onBytes);
    startOpening();
    return true;
}

void NetworkPort::startOpening()
{
    m_connecting = true;
    m_line->open({m_baudRate, line::LineOptions{}.connectTimeoutMs});
}

void NetworkPort::close()
{
    if (m_line) {
        m_line->disconnect(this);
        m_line->close();
        m_line.release()->deleteLater(); // close() may come from one of its signals
    }
    m_connecting = false;
    m_input.clear();
    m_waitingToGo.clear();
}

bool NetworkPort::isOpen() const
{
    return m_line && (m_connecting || m_line->isOpen());
}

bool NetworkPort::setBaudRate(qint32 baudRate)
{
    const bool changed = baudRate != m_baudRate;
    m_baudRate = baudRate;
    if (changed && m_line && m_line->setsRate() && m_line->isOpen()) {
        m_line->close();
        startOpening();
    }
    return true;
}

qint64 NetworkPort::write(const QByteArray &bytes)
{
    if (!isOpen())
        return -1;
    if (m_connecting)
        m_waitingToGo << bytes;
    else
        send(bytes);
    return bytes.size();
}

// The window hands over each request whole, in one write: over MBAP, a write is a frame.
void NetworkPort::send(const QByteArray &rtu)
{
    if (!m_line->carriesMbap()) {
        m_line->write(rtu);
        return;
    }
    if (const auto adu = m_bridge.request(rtu))
        m_line->write(*adu);
    else
        qCDebug(lcLink) << "not sent to the gateway, no whole RTU request:" << rtu.toHex(' ');
}

void NetworkPort::onBytes()
{
    const QByteArray bytes = m_line->readAll();
    const qsizetype before = m_input.size();
    if (m_line->carriesMbap()) {
        m_input += m_bridge.receive(bytes);
        for (const QString &dropped : m_bridge.takeDropped())
            qCDebug(lcLink) << m_line->describe() << "dropped" << dropped;
    } else {
        m_input += bytes;
    }
    if (m_input.size() > before)
        emit bytesArrived();
}

QByteArray NetworkPort::readAll()
{
    return std::exchange(m_input, {});
}

qint64 NetworkPort::bytesAvailable() const
{
    return m_input.size();
}

// A Modbus TCP stream is never cut: dropping unread bytes could split a frame and lose where
// the next begins. What waits goes through the bridge, which drops what answers no request.
void NetworkPort::discardInput()
{
    m_input.clear();
    if (!m_line)
        return;
    if (m_line->carriesMbap())
        m_bridge.receive(m_line->readAll());
    else
        m_line->discardInput();
}

void NetworkPort::discardOutput()
{
    m_waitingToGo.clear();
}

QString NetworkPort::errorString() const
{
    return m_error;
}
