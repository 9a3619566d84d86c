/*
 * Joins a byte line, made from the device or address in the settings, to a bus master that runs
 * requests over it. startOpen and start answer through callbacks; open and exchange wrap them in a
 * local event loop, so other events are handled while the caller waits. Failures of the line found
 * by the master are passed on as portFailed.
 */
#include "modbus_line.h"

#include "output/frame_trace.h"

#include <QElapsedTimer>
#include <QEventLoop>

#include <memory>

using namespace output;

namespace exchange {

namespace {

LineMaker &currentLineMaker()
{
    static LineMaker maker;
    return maker;
}

std::unique_ptr<line::ByteLine> makeLine(const QString &deviceOrAddress)
{
    const LineMaker &maker = currentLineMaker();
    // An empty maker, the state at the start, means the real line.
    return maker ? maker(deviceOrAddress) : line::makeByteLine(deviceOrAddress);
}

} // namespace

// Returns the maker it replaces, so a caller can put it back; lines already made are not affected.
LineMaker setLineMaker(LineMaker maker)
{
    return std::exchange(currentLineMaker(), std::move(maker));
}

ModbusLine::ModbusLine(const LineSettings &settings, FrameTap *trace, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_line(makeLine(settings.device))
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
    std::optional<QString> failure;
    bool answered = false;
    QEventLoop wait;
    startOpen([&](const std::optional<QString> &f) {
        failure = f;
        answered = true;
        wait.quit();
    });
    // The answer may come within startOpen, before the loop runs; quit would then be lost and exec
    // would wait for good.
    if (!answered)
        wait.exec();
    return failure;
}

void ModbusLine::startOpen(Opened done)
{
    // Clock and connections are shared because the handlers run after this function may have
    // returned.
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    // Both signals share one handler: whichever comes first disconnects the other.
    auto connections
        = std::make_shared<std::pair<QMetaObject::Connection, QMetaObject::Connection>>();
    auto finish = [this, clock, connections, done](const std::optional<QString> &failure) {
        // Both are cut before done runs, so a later opening of the same line does not call this
        // done again. m_openMs is set first too, for failures as well as successes.
        disconnect(connections->first);
        disconnect(connections->second);
        m_openMs = double(clock->nsecsElapsed()) / 1e6;
        done(failure);
    };
    connections->first
        = connect(m_line.get(), &line::ByteLine::opened, this, [finish] { finish(std::nullopt); });
    connections->second = connect(m_line.get(), &line::ByteLine::openFailed, this,
                                  [finish](const QString &reason) { finish(reason); });
    // Comes after both connections, so an answer given within open is not missed.
    m_line->open(line::LineOptions{m_settings.baud, m_settings.connectTimeoutMs});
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
    // The same guard as in open: an outcome given at once must not be waited for.
    if (!outcome)
        wait.exec();
    return *outcome;
}

} // namespace exchange
