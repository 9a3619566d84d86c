#include "module_simulator.h"

namespace {

// How long a hang-up waits for the other side to read the last reply, in polls 2 ms apart.
// A test that checks the last reply before the line fails needs it read; a program that
// does not read at all must not keep the module alive.
constexpr int kHangupPollMs = 2;
constexpr int kHangupMaxPolls = 500;

} // namespace

ModuleSimulator::ModuleSimulator(SimOptions options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_framer([this] { return m_line.readPending(); }, m_options.baud)
    , m_writer([this](QByteArrayView bytes) { m_line.write(bytes); }, m_options.baud)
    , m_bus(m_options.stations)
    , m_drifts(m_options.stations.size())
{
    connect(&m_line, &PtyLine::bytesArrived, &m_framer, &RequestFramer::feed);
    connect(&m_framer, &RequestFramer::requestFramed, this, &ModuleSimulator::onRequest);
    connect(&m_writer, &PacedWriter::sent, this, &ModuleSimulator::onReplySent);

    if (m_options.fixed) {
        for (const quint8 station : m_bus.stations())
            m_bus.registers(station).setMeasurements(*m_options.fixed);
    } else {
        driftMeasurements();
        m_driftTimer.setInterval(1000);
        connect(&m_driftTimer, &QTimer::timeout, this, &ModuleSimulator::driftMeasurements);
    }
    m_hangupPoll.setInterval(kHangupPollMs);
    connect(&m_hangupPoll, &QTimer::timeout, this, &ModuleSimulator::hangUpOnceRead);
}

bool ModuleSimulator::start(QString *error)
{
    if (!m_options.logPath.isEmpty()) {
        m_log.setFileName(m_options.logPath);
        if (!m_log.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
            *error = QStringLiteral("%1: %2").arg(m_options.logPath, m_log.errorString());
            return false;
        }
    }
    if (!m_line.open(error))
        return false;
    if (!m_options.linkPath.isEmpty() && !m_line.linkAs(m_options.linkPath, error))
        return false;
    if (!m_options.fixed)
        m_driftTimer.start();
    return true;
}

QString ModuleSimulator::path() const
{
    return m_options.linkPath.isEmpty() ? m_line.terminalPath() : m_options.linkPath;
}

void ModuleSimulator::onRequest(const QByteArray &request)
{
    if (m_log.isOpen())
        m_log.write(request.toHex(' ').toUpper() + '\n');
    // The master's own adapter hears what it sends, whoever answers, at any rate.
    if (m_options.echo)
        m_line.write(request);

    // At another rate than its own, a module hears noise, not a request.
    if (m_options.onlyBaud > 0 && m_line.baudRate() != m_options.onlyBaud)
        return;
    const auto reply = m_bus.answer(request);
    if (!reply || !m_line.isOpen())
        return;
    ++m_replies;
    const auto onLine = applyFaults(applyAnswerFaults(*reply, m_options.answerFaults), m_replies,
                                    m_options.faults);
    m_writer.send(onLine ? planChunks(*onLine, m_options.timing) : QList<TimedChunk>{}, m_replies,
                  turnaroundNs(request.size()));
}

// On a real line at the paced rate, the module hears a request's last byte as many
// character times after the master sent it as the request has bytes, and takes it as a
// frame once 3.5 characters of silence have followed. On the terminal the request arrives
// all at once as it is written, so its reply waits for both: a master then sees the
// exchange take as long as on the wire.
qint64 ModuleSimulator::turnaroundNs(qsizetype requestBytes) const
{
    return qint64((double(requestBytes) + 3.5) * double(PacedWriter::characterNs(m_options.baud)));
}

void ModuleSimulator::driftMeasurements()
{
    const QList<quint8> stations = m_bus.stations();
    for (qsizetype i = 0; i < stations.size(); ++i)
        m_drifts[std::size_t(i)].step(m_bus.registers(stations[i]));
}

void ModuleSimulator::onReplySent(int replyNumber)
{
    if (m_options.hangupAfter > 0 && replyNumber == m_options.hangupAfter)
        m_hangupPoll.start();
}

void ModuleSimulator::hangUpOnceRead()
{
    // unreadByPeer() counts bytes still on their way to the terminal too (see PtyLine).
    if (m_line.unreadByPeer() > 0 && ++m_hangupPolls < kHangupMaxPolls)
        return;
    m_hangupPoll.stop();
    m_driftTimer.stop();
    m_line.hangUp();
    emit finished();
}
