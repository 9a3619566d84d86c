#include "module_simulator.h"

namespace sim {

namespace {

// How long a hang-up waits for the other side to read the last reply, in polls 2 ms apart.
// A test that checks the last reply before the line fails needs it read; a program that
// does not read at all must not keep the module alive.
constexpr int kHangupPollMs = 2;
constexpr int kHangupMaxPolls = 500;

} // namespace

ModuleSimulator::ModuleSimulator(const SimOptions &options, SimulatedModules &modules,
                                 QObject *parent)
    : ModuleTerminal(parent)
    , m_options(options)
    , m_modules(modules)
    , m_framer([this] { return m_line.readPending(); }, m_options.baud)
    , m_writer([this](QByteArrayView bytes) { m_line.write(bytes); }, m_options.baud)
{
    connect(&m_line, &PtyLine::bytesArrived, &m_framer, &RequestFramer::feed);
    connect(&m_framer, &RequestFramer::requestFramed, this, &ModuleSimulator::onRequest);
    connect(&m_writer, &PacedWriter::sent, this, &ModuleSimulator::onReplySent);
    m_hangupPoll.setInterval(kHangupPollMs);
    connect(&m_hangupPoll, &QTimer::timeout, this, &ModuleSimulator::hangUpOnceRead);
}

bool ModuleSimulator::start(QString *error)
{
    if (!m_line.open(error))
        return false;
    return m_options.linkPath.isEmpty() || m_line.linkAs(m_options.linkPath, error);
}

QString ModuleSimulator::path() const
{
    return m_options.linkPath.isEmpty() ? m_line.terminalPath() : m_options.linkPath;
}

void ModuleSimulator::onRequest(const QByteArray &request)
{
    // The master's own adapter hears what it sends, whoever answers, at any rate.
    if (m_options.echo)
        m_line.write(request);
    // A terminal whose rate cannot be read is no line a module hears on.
    const int rate = m_line.baudRate();
    const auto reply = m_modules.hear(request, rate > 0 ? rate : -1);
    if (!reply || !m_line.isOpen())
        return;
    m_writer.send(reply->chunks, reply->number, turnaroundNs(request.size()));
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
    m_line.hangUp();
    emit finished();
}

} // namespace sim
