/*
 * Answers requests on behalf of modules that share one bus, and moves their measurements over
 * time. The constructor either fixes the measurements or gives them a first drift step, start()
 * sets the one-second drift going, and hear() turns a request into timed chunks. The options are
 * kept by reference, so the caller's object must outlive this one.
 */
#include "simulated_modules.h"

namespace sim {

SimulatedModules::SimulatedModules(const SimOptions &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_bus(options.stations)
    , m_drifts(options.stations.size())
{
    if (m_options.fixed) {
        for (const quint8 station : m_bus.stations())
            m_bus.registers(station).setMeasurements(*m_options.fixed);
    } else {
        // One step now, so that the registers have drifted values before the timer first fires.
        driftMeasurements();
        m_driftTimer.setInterval(1000);
        connect(&m_driftTimer, &QTimer::timeout, this, &SimulatedModules::driftMeasurements);
    }
}

bool SimulatedModules::start(QString *error)
{
    if (!m_options.logPath.isEmpty()) {
        m_log.setFileName(m_options.logPath);
        if (!m_log.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
            *error = QStringLiteral("%1: %2").arg(m_options.logPath, m_log.errorString());
            return false;
        }
    }
    if (!m_options.fixed)
        m_driftTimer.start();
    return true;
}

void SimulatedModules::stop()
{
    m_driftTimer.stop();
}

std::optional<SimulatedModules::Reply> SimulatedModules::hear(const QByteArray &request,
                                                              int lineBaud)
{
    // Logged ahead of the rate check, so that requests no module answers appear too.
    if (m_log.isOpen())
        m_log.write(request.toHex(' ').toUpper() + '\n');
    // At another rate than its own, a module hears noise, not a request.
    if (m_options.onlyBaud > 0 && lineBaud != 0 && lineBaud != m_options.onlyBaud)
        return std::nullopt;
    const auto reply = m_bus.answer(request);
    if (!reply)
        return std::nullopt;
    ++m_replies;
    const auto onLine = applyFaults(applyAnswerFaults(*reply, m_options.answerFaults), m_replies,
                                    m_options.faults);
    // A reply the faults drop still takes a number and comes back with no chunks, unlike the
    // nullopt of a silent bus.
    return Reply{m_replies, onLine ? planChunks(*onLine, m_options.timing) : QList<TimedChunk>{}};
}

void SimulatedModules::driftMeasurements()
{
    const QList<quint8> stations = m_bus.stations();
    for (qsizetype i = 0; i < stations.size(); ++i)
        m_drifts[std::size_t(i)].step(m_bus.registers(stations[i]));
}

} // namespace sim
