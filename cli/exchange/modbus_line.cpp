#include "modbus_line.h"

#include "output/frame_trace.h"

#include <QElapsedTimer>
#include <QEventLoop>

using namespace output;

namespace exchange {

ModbusLine::ModbusLine(const LineSettings &settings, FrameTap *trace, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_line(line::makeByteLine(settings.device))
    , m_master(std::make_unique<bus::Master>(
          *m_line, bus::MasterSettings{settings.timeoutMs, settings.retries, settings.baud}))
{
    if (trace)
        m_master->setTrace(trace->sink());
    connect(m_master.get(), &bus::Master::lineFailed, this, &ModbusLine::portFailed);
}

ModbusLine::~ModbusLine()
{
    close();
}

std::optional<QString> ModbusLine::open()
{
    QElapsedTimer clock;
    clock.start();
    std::optional<QString> failure;
    bool answered = false;
    QEventLoop wait;
    const auto opened = connect(m_line.get(), &line::ByteLine::opened, &wait, [&] {
        answered = true;
        wait.quit();
    });
    const auto refused
        = connect(m_line.get(), &line::ByteLine::openFailed, &wait, [&](const QString &reason) {
              failure = reason;
              answered = true;
              wait.quit();
          });
    m_line->open(line::LineOptions{m_settings.baud, m_settings.connectTimeoutMs});
    if (!answered)
        wait.exec();
    disconnect(opened);
    disconnect(refused);
    m_openMs = double(clock.nsecsElapsed()) / 1e6;
    return failure;
}

void ModbusLine::close()
{
    m_line->close();
}

bool ModbusLine::isOpen() const
{
    return m_line->isOpen();
}

void ModbusLine::start(const Request &request, Done done)
{
    m_master->start(request, std::move(done));
}

Outcome ModbusLine::exchange(const Request &request)
{
    std::optional<Outcome> outcome;
    QEventLoop wait;
    start(request, [&](const Outcome &o) {
        outcome = o;
        wait.quit();
    });
    if (!outcome)
        wait.exec();
    return *outcome;
}

} // namespace exchange
