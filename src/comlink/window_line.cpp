#include "window_line.h"

#include "link_logging.h"

#include "line/line_address.h"

namespace comlink {

LineMaker systemLines()
{
    return [](const QString &deviceOrAddress) { return line::makeByteLine(deviceOrAddress); };
}

WindowLine::WindowLine(LineMaker makeLine, QObject *parent)
    : QObject(parent)
    , m_makeLine(std::move(makeLine))
{}

WindowLine::~WindowLine()
{
    if (m_line) {
        m_line->disconnect(this);
        m_line->close();
    }
}

bool WindowLine::open(const QString &deviceOrAddress, qint32 baud)
{
    drop();
    m_baud = m_lineBaud = baud;
    m_bridge = {};
    m_line = m_makeLine(deviceOrAddress);
    line::ByteLine *l = m_line.get();
    connect(l, &line::ByteLine::opened, this, [this] {
        if (!m_connecting)
            return;
        m_connecting = false;
        qCDebug(lcLink) << m_line->describe() << "connected";
        if (m_baud != m_lineBaud && m_line->setBaudRate(m_baud))
            m_lineBaud = m_baud;
        for (const QByteArray &rtu : std::exchange(m_waitingToGo, {}))
            send(rtu);
    });
    connect(l, &line::ByteLine::openFailed, this, [this](const QString &reason) {
        qCDebug(lcLink) << m_line->describe() << "did not open:" << reason;
        drop(); // quietly: the next command finds the port closed
        emit openFailed(reason);
    });
    connect(l, &line::ByteLine::failed, this, [this](const QString &reason) {
        qCDebug(lcLink) << m_line->describe() << "failed:" << reason;
        drop();
        emit failed(reason);
    });
    connect(l, &line::ByteLine::bytesArrived, this, &WindowLine::onBytes);
    l->open({baud, line::LineOptions{}.connectTimeoutMs});
    // A device has opened or not by now; a network line is on its way.
    m_connecting = !l->isOpen() && line::isNetworkAddress(deviceOrAddress);
    return l->isOpen() || m_connecting;
}

bool WindowLine::close()
{
    if (m_line)
        m_line->close();
    if (m_line && m_line->isOpen())
        return false;
    drop();
    return true;
}

// The line goes later: this may run inside one of its signals.
void WindowLine::drop()
{
    if (m_line) {
        m_line->disconnect(this);
        m_line->close();
        m_line.release()->deleteLater();
    }
    m_connecting = false;
    m_input.clear();
    m_waitingToGo.clear();
}

bool WindowLine::isOpen() const
{
    return m_line && (m_connecting || m_line->isOpen());
}

bool WindowLine::setBaudRate(qint32 baud)
{
    m_baud = baud;
    if (!m_line || m_connecting || baud == m_lineBaud)
        return true;
    if (!m_line->setBaudRate(baud))
        return false;
    m_lineBaud = baud;
    return true;
}

qint64 WindowLine::write(const QByteArray &rtu)
{
    if (!isOpen())
        return -1;
    if (m_connecting) {
        m_waitingToGo << rtu;
        return rtu.size();
    }
    return send(rtu) ? rtu.size() : -1;
}

// The window hands over each request whole, in one write: over MBAP, a write is a frame.
// False when the line refuses the write (it failed; its report follows from the event loop).
bool WindowLine::send(const QByteArray &rtu)
{
    if (!m_line->carriesMbap())
        return m_line->write(rtu) >= 0;
    if (const auto adu = m_bridge.request(rtu))
        return m_line->write(*adu) >= 0;
    qCDebug(lcLink) << "not sent to the gateway, no whole RTU request:" << rtu.toHex(' ');
    return true;
}

void WindowLine::onBytes()
{
    if (!m_line->carriesMbap()) {
        emit bytesArrived();
        return;
    }
    const qsizetype before = m_input.size();
    m_input += m_bridge.receive(m_line->readAll());
    for (const QString &dropped : m_bridge.takeDropped())
        qCDebug(lcLink) << m_line->describe() << "dropped" << dropped;
    if (m_input.size() > before)
        emit bytesArrived();
}

QByteArray WindowLine::readAll()
{
    if (!m_line)
        return {};
    return m_line->carriesMbap() ? std::exchange(m_input, {}) : m_line->readAll();
}

qint64 WindowLine::bytesAvailable() const
{
    if (!m_line)
        return 0;
    return m_line->carriesMbap() ? m_input.size() : m_line->bytesAvailable();
}

// A Modbus TCP stream is never cut: dropping unread bytes could split a frame and lose where
// the next begins. What waits goes through the bridge, which drops what answers no request.
void WindowLine::discardInput()
{
    if (!m_line)
        return;
    if (m_line->carriesMbap()) {
        m_input.clear();
        m_bridge.receive(m_line->readAll());
        m_bridge.takeDropped();
    } else {
        m_line->discardInput();
    }
}

void WindowLine::setReadWakeThreshold(int bytes)
{
    if (m_line && !m_connecting)
        m_line->setReadWakeThreshold(bytes);
}

} // namespace comlink
