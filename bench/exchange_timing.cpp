#include "exchange_timing.h"

#include <QEventLoop>
#include <QTimer>

#include <modbus.h>

#include <cerrno>

ToolExchange::ToolExchange(BasicWindowRig<SystemLines> &rig)
    : m_rig(rig)
{
    connect(&rig.window->link(), &comlink::SerialLink::stateChanged, this,
            [this](comlink::LinkState state) {
                if (state == comlink::LinkState::Answered && m_waiting && m_decodedNs < 0)
                    m_decodedNs = m_clock.nsecsElapsed();
            });
    rig.w<QLineEdit>("txtValue_0")->installEventFilter(this);
}

bool ToolExchange::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::Paint && m_waiting && m_decodedNs >= 0 && m_shownNs < 0) {
        m_shownNs = m_clock.nsecsElapsed();
        m_waiting->quit();
    }
    return false;
}

std::optional<ExchangeTime> ToolExchange::once(int timeoutMs)
{
    for (const char *box : {"txtValue_0", "txtValue_1", "txtValue_2", "txtValue_3"})
        m_rig.setText(box, QString());
    // Let the emptied boxes repaint now, not inside the timed exchange.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();

    QEventLoop waiting;
    QTimer::singleShot(timeoutMs, &waiting, &QEventLoop::quit);
    m_waiting = &waiting;
    m_decodedNs = m_shownNs = -1;
    // A click is complete at the release; the press repaints the button at once, and a
    // person's press comes a good while before the release.
    auto *button = m_rig.w<QPushButton>("comDoOnce");
    QTest::mousePress(button, Qt::LeftButton);
    m_clock.start();
    QTest::mouseRelease(button, Qt::LeftButton);
    if (m_shownNs < 0)
        waiting.exec();
    m_waiting = nullptr;
    if (m_shownNs < 0)
        return std::nullopt;
    return ExchangeTime{m_decodedNs / 1e6, m_shownNs / 1e6};
}

struct LibmodbusExchange::Context
{
    modbus_t *modbus = nullptr;
    bool connected = false;
};

LibmodbusExchange::LibmodbusExchange(const QString &device, int baud)
    : m_context(new Context)
{
    m_context->modbus = modbus_new_rtu(device.toLocal8Bit().constData(), baud, 'N', 8, 1);
    if (m_context->modbus) {
        modbus_set_slave(m_context->modbus, 1);
        modbus_set_response_timeout(m_context->modbus, 2, 0);
    }
}

LibmodbusExchange::~LibmodbusExchange()
{
    close();
    if (m_context->modbus)
        modbus_free(m_context->modbus);
    delete m_context;
}

bool LibmodbusExchange::connect()
{
    if (!m_context->modbus || modbus_connect(m_context->modbus) != 0) {
        m_error = QString::fromLocal8Bit(modbus_strerror(errno));
        return false;
    }
    m_context->connected = true;
    return true;
}

void LibmodbusExchange::close()
{
    if (m_context->connected)
        modbus_close(m_context->modbus);
    m_context->connected = false;
}

std::optional<double> LibmodbusExchange::once()
{
    uint16_t registers[4] = {};
    QElapsedTimer clock;
    clock.start();
    const int read = modbus_read_registers(m_context->modbus, 0, 4, registers);
    const qint64 ns = clock.nsecsElapsed();
    if (read != 4) {
        m_error = QString::fromLocal8Bit(modbus_strerror(errno));
        return std::nullopt;
    }
    return ns / 1e6;
}
