// The adapter pulled at random moments, with busy processes beside (a fault of timing shows
// only under load). All at once:
//
// - co2ctl read --retries 0 and --retries 1 on two pseudo-terminals. The module's end (co2sim's
//   PtyLine, with the module bus behind it) hangs up at a random moment of the read's cycle and
//   comes back 0.15-0.4 s later, under the same link.
// - co2ctl monitor on a third terminal, pulled the same way.
// - co2ctl read over rtu+tcp:// and tcp:// to a server of the test's own, whose connection is
//   reset (SO_LINGER 0) at a random moment.
//
// Every program must live to the end and stop cleanly. Every row must be well formed, and a
// row with values must hold the module's values. The seed is printed; CO2_PULLS_SEED
// replays it, CO2_PULLS_SCALE multiplies the pulls (the bench run in docs/performance.md).

#include "ctl_process.h"

#include "modbus/frame.h"

#include "module_bus.h"
#include "pty_line.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>

#include <memory>

namespace {

// The row check further down compares the first of these, 410, as literal text, so a change here
// has to be made there too.
constexpr std::array<quint16, 4> kMeasurements{410, 2500, 6000, 100};

// Each terminal and server gets a bus of its own with a single station, number 1, the one the
// monitor's configuration polls. The measurements are set once, so a correct row shows the same
// values throughout the run.
std::unique_ptr<sim::ModuleBus> makeBus()
{
    auto bus = std::make_unique<sim::ModuleBus>(QList<quint8>{1});
    bus->registers(1).setMeasurements(kMeasurements);
    return bus;
}

// What a pull costs a program, counted as it goes.
struct Tally
{
    // Also names the program that works on this end: the command list copies it, and the
    // evaluation tells the monitor from the readers by it.
    QString name;
    int wanted = 0;
    // Counted when the pull begins, before the terminal is back or the socket is closed.
    int pulls = 0;
    int replies = 0; // replies the module sent
};

// The module at the end of a pseudo-terminal that is pulled and comes back.
class PulledTerminal : public QObject
{
public:
    // The generator is held by reference and shared by the terminals and servers, so it must
    // outlive them. Pulls fall 0 to spanMs - 1 ms after the first bytes that arrive on a fresh
    // line.
    PulledTerminal(QString link, int pulls, QString name, QRandomGenerator &random, int spanMs)
        : m_link(std::move(link))
        , m_random(random)
        , m_spanMs(spanMs)
        , m_bus(makeBus())
    {
        tally.name = std::move(name);
        tally.wanted = pulls;
    }

    // Makes a new pseudo-terminal under the same link name. The test calls it once before the
    // programs start, and pull() calls it again after each pause.
    bool plugIn()
    {
        m_line = std::make_unique<sim::PtyLine>();
        QString error;
        if (!m_line->open(&error) || !m_line->linkAs(m_link, &error)) {
            qWarning() << "terminal:" << error;
            return false;
        }
        // Half a request may be left from before the pull. Kept, it would shift every later 8-byte
        // cut on the new line.
        m_input.clear();
        // After the last wanted pull the line comes back unarmed and stays up: with 300 wanted,
        // the plug-in after pull 300 tests 300 < 300.
        m_armed = tally.pulls < tally.wanted;
        connect(m_line.get(), &sim::PtyLine::bytesArrived, this,
                [this](const QByteArray &bytes) { onBytes(bytes); });
        return true;
    }

    // The last pull counts as soon as it begins, so the test also waits until the terminal is
    // back.
    bool done() const { return tally.pulls >= tally.wanted && !m_away; }

    Tally tally;

private:
    // Cuts the stream into requests, answers the complete ones, then starts the countdown to the
    // next pull if the line is still armed.
    void onBytes(const QByteArray &bytes)
    {
        m_input += bytes;
        // A Modbus RTU read request is 8 bytes: address, function, two for the start, two for the
        // count, two for the CRC. Bytes may arrive in any grouping: of 11 bytes, 8 are answered
        // and 3 wait for the rest.
        while (m_input.size() >= 8) {
            const QByteArray request = m_input.first(8);
            m_input.remove(0, 8);
            // The bus may give no reply to a request; then nothing is written or counted.
            if (const auto reply = m_bus->answer(request)) {
                m_line->write(*reply);
                ++tally.replies;
            }
        }
        // The program is back and at work: the next pull comes at a random moment of it.
        if (m_armed) {
            // Disarming at the first bytes gives one pull per plug-in, however many requests
            // follow before the timer fires.
            m_armed = false;
            // With a span of 12 ms the delay is 0 to 11 ms, so timer accuracy of a millisecond
            // matters. The reply above is already written when the countdown starts.
            QTimer::singleShot(int(m_random.bounded(m_spanMs)), Qt::PreciseTimer, this,
                               [this] { pull(); });
        }
    }

    void pull()
    {
        ++tally.pulls;
        // Keeps done() false until the terminal is plugged in again.
        m_away = true;
        m_line->hangUp();
        // The old line is destroyed from the event loop, not inside this call. Releasing it leaves
        // m_line null until plugIn() sets the next one.
        m_line.release()->deleteLater();
        // The pause is 150 to 399 ms, as the upper bound is exclusive.
        QTimer::singleShot(150 + int(m_random.bounded(250)), this, [this] {
            m_away = false;
            // Without its terminal the program could not go on reading, so the whole test aborts
            // here. The child processes die with it, see endWithParent().
            if (!plugIn())
                qFatal("the terminal did not come back");
        });
    }

    QString m_link;
    QRandomGenerator &m_random;
    int m_spanMs;
    std::unique_ptr<sim::ModuleBus> m_bus;
    std::unique_ptr<sim::PtyLine> m_line;
    QByteArray m_input;
    // True from plugIn() until the first bytes arrive, provided more pulls are wanted.
    bool m_armed = false;
    bool m_away = false;
};

// A gateway (tcp://, MBAP) or transparent serial server (rtu+tcp://) whose connection is reset
// at a random moment once the program is at work on it.
class ResetServer : public QObject
{
public:
    // mbap chooses the framing that answer() expects on every connection of this server.
    ResetServer(bool mbap, int resets, QString name, QRandomGenerator &random, int spanMs)
        : m_mbap(mbap)
        , m_random(random)
        , m_spanMs(spanMs)
        , m_bus(makeBus())
    {
        tally.name = std::move(name);
        tally.wanted = resets;
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }

    // Port 0 lets the system pick a free port, so port() is of use only after this has succeeded.
    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return m_server.serverPort(); }
    // Unlike a terminal, the server has no time away: it goes on listening while single
    // connections are reset.
    bool done() const { return tally.pulls >= tally.wanted; }

    Tally tally;

private:
    void serve(QTcpSocket *socket)
    {
        // Input and arming belong to one connection. The readyRead handler shares their ownership,
        // so they live as long as that connection does, and a reconnecting program starts with an
        // empty buffer.
        auto input = std::make_shared<QByteArray>();
        auto armed = std::make_shared<bool>(tally.pulls < tally.wanted);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, input, armed] {
            *input += socket->readAll();
            // Requests are answered before the countdown starts, so a reset can fall before,
            // during or after the program's reading of the reply.
            answer(socket, *input);
            if (*armed) {
                *armed = false;
                // The program may close the connection before the timer fires, and the socket is
                // then deleted. The pointer turns null, no pull is counted, and a later connection
                // is armed in its place.
                QPointer<QTcpSocket> alive(socket);
                QTimer::singleShot(int(m_random.bounded(m_spanMs)), Qt::PreciseTimer, this,
                                   [this, alive] {
                                       if (alive)
                                           reset(alive);
                                   });
            }
        });
    }

    // Answers every complete request in the buffer. An incomplete one stays in input, which is the
    // connection's own buffer, until more bytes arrive.
    void answer(QTcpSocket *socket, QByteArray &input)
    {
        for (;;) {
            if (!m_mbap) {
                if (input.size() < 8)
                    return;
                const QByteArray request = input.first(8);
                input.remove(0, 8);
                if (const auto reply = m_bus->answer(request)) {
                    socket->write(*reply);
                    ++tally.replies;
                }
                continue;
            }
            // The MBAP header is 7 bytes: transaction, protocol and length at two bytes each, then
            // the unit.
            if (input.size() < 7)
                return;
            // The length is big-endian and counts the unit byte and the PDU, but not the six bytes
            // up to and including itself. A read request has length 6, so the whole ADU is 12
            // bytes.
            const int length = (quint8(input[4]) << 8) | quint8(input[5]);
            if (input.size() < 6 + length)
                return;
            const QByteArray adu = input.first(6 + length);
            input.remove(0, 6 + length);
            // The bus speaks RTU. Dropping the first six bytes leaves unit and PDU, and the CRC
            // completes the frame: 6 + 2 = 8 bytes for a read request.
            const QByteArray rtu = modbus::withCrc(adu.mid(6));
            if (const auto reply = m_bus->answer(rtu)) {
                // Takes off the address in front and the two CRC bytes at the end. A reply with
                // four registers has 13 bytes, which leaves a PDU of 10.
                const QByteArray pdu = reply->mid(1, reply->size() - 3);
                // The transaction and protocol numbers go back as they came, since a Modbus TCP
                // client matches replies by transaction.
                QByteArray out = adu.first(4);
                // The new length counts the unit byte as well: 11 for a PDU of 10.
                out.append(char((pdu.size() + 1) >> 8)).append(char((pdu.size() + 1) & 0xFF));
                out.append(adu[6]).append(pdu);
                socket->write(out);
                ++tally.replies;
            }
        }
    }

    // A reset, not a close: SO_LINGER 0 makes the close send RST.
    void reset(QTcpSocket *socket)
    {
        ++tally.pulls;
        // Linger on with zero seconds. It has to be set before abort(), which closes the
        // descriptor.
        const linger hard{1, 0};
        ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        socket->abort();
        // The disconnected signal may have asked for the deletion already; a second request
        // changes nothing.
        socket->deleteLater();
    }

    bool m_mbap;
    QRandomGenerator &m_random;
    int m_spanMs;
    std::unique_ptr<sim::ModuleBus> m_bus;
    QTcpServer m_server;
};

// RFC 4180 fields of one line.
QStringList csvFields(const QString &line)
{
    // Example: the line a,"b,""c""", gives three fields: a, then b,"c" and an empty one.
    QStringList fields;
    QString field;
    bool quoted = false;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            // A doubled quote inside quotes stands for one quote character. This must be tested
            // before the closing quote, and the extra step skips the second of the pair.
            if (c == u'"' && i + 1 < line.size() && line[i + 1] == u'"') {
                field += c;
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            fields << field;
            field.clear();
        } else {
            field += c;
        }
    }
    // No comma follows the last field, so it is added here. A line has one field more than it has
    // commas outside quotes, and an empty line gives one empty field.
    fields << field;
    return fields;
}

// A co2ctl that runs until it is stopped; its rows counted as they come.
struct Program
{
    QString name;
    QProcess process;
    QByteArray out;
    QByteArray err;
    // Set by the finished signal, which is disconnected before the test stops the program itself.
    bool endedEarly = false;
};

// A child that ends with this test, however this test ends (a watchdog's abort included):
// no busy loop or co2ctl is left behind.
void endWithParent(QProcess &process)
{
    // Runs in the child between fork and exec, and the setting survives the exec. It therefore has
    // to be installed before start().
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

int scale()
{
    // Gives 0 when the variable is unset or not a number; that and negative values fall back to 1.
    const int s = qEnvironmentVariableIntValue("CO2_PULLS_SCALE");
    return s > 0 ? s : 1;
}

} // namespace

class tst_e2e_pulls : public QObject
{
    Q_OBJECT

private slots:
    // Runs all programs at once until every terminal and server has had its pulls, then stops them
    // and judges their output. Faults are collected instead of failing at the first, so one run
    // reports on every program.
    void pulledAtRandomMoments()
    {
        const quint32 seed = qEnvironmentVariableIsSet("CO2_PULLS_SEED")
                                 ? quint32(qEnvironmentVariableIntValue("CO2_PULLS_SEED"))
                                 : QRandomGenerator::global()->generate();
        qInfo("seed %u (CO2_PULLS_SEED=%u replays it)", seed, seed);
        // Declared before the terminals and servers, which keep references to it.
        QRandomGenerator random(seed);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());

        // Three busy processes: the machine does other work.
        std::vector<std::unique_ptr<QProcess>> busy;
        for (int i = 0; i < 3; ++i) {
            busy.push_back(std::make_unique<QProcess>());
            endWithParent(*busy.back());
            busy.back()->start(QStringLiteral("/bin/sh"),
                               {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
        }

        const int n = scale();
        PulledTerminal read0(dir.filePath(QStringLiteral("ttyR0")), 300 * n,
                             QStringLiteral("read --retries 0"), random, 12);
        PulledTerminal read1(dir.filePath(QStringLiteral("ttyR1")), 300 * n,
                             QStringLiteral("read --retries 1"), random, 12);
        // The monitor polls every 100 ms, so a span of 120 ms lets a pull fall in the idle time
        // between two polls as well as in an exchange.
        PulledTerminal bus(dir.filePath(QStringLiteral("ttyMON")), 100 * n,
                           QStringLiteral("monitor"), random, 120);
        ResetServer rtuServer(false, 100 * n, QStringLiteral("read rtu+tcp://"), random, 12);
        ResetServer mbapServer(true, 100 * n, QStringLiteral("read tcp://"), random, 12);
        // The links and ports must exist before the programs start, and the port numbers go into
        // the arguments below.
        QVERIFY(read0.plugIn() && read1.plugIn() && bus.plugIn());
        QVERIFY(rtuServer.listen() && mbapServer.listen());

        // The monitor: no broker, an endpoint on a free port, one bus polled every 100 ms.
        QTcpServer probe;
        // Binding to port 0 finds a free port; it is released again for the monitor to listen on.
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 metricsPort = probe.serverPort();
        probe.close();
        const QString config = dir.filePath(QStringLiteral("monitor.ini"));
        {
            // The file is flushed and closed at the end of this block, before the monitor reads
            // it.
            QFile f(config);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QStringLiteral("[mqtt]\nbroker =\n[metrics]\nlisten = 127.0.0.1:%1\n"
                                   "[bus.pulled]\nport = %2\nbaud = 19200\nstations = 1\n"
                                   "interval = 100\ntimeout = 100\nretries = 0\n")
                        .arg(metricsPort)
                        .arg(dir.filePath(QStringLiteral("ttyMON")))
                        .toUtf8());
        }

        // The test takes a program that ends by itself for a fault, so these arguments must keep
        // it reading until it is stopped. The evaluation relies on the CSV format.
        const QStringList readArgs{QStringLiteral("--format"), QStringLiteral("csv"),
                                   QStringLiteral("--timeout"), QStringLiteral("100"),
                                   QStringLiteral("read"), QStringLiteral("--interval"),
                                   QStringLiteral("0"), QStringLiteral("--count"),
                                   QStringLiteral("0")};
        // The order must match the tallies array in the evaluation, which pairs program and tally
        // by index.
        const QList<std::pair<QString, QStringList>> commands{
            {read0.tally.name,
             QStringList{QStringLiteral("-p"), dir.filePath(QStringLiteral("ttyR0")),
                         QStringLiteral("-b"), QStringLiteral("19200"), QStringLiteral("--retries"),
                         QStringLiteral("0")}
                 + readArgs},
            {read1.tally.name,
             QStringList{QStringLiteral("-p"), dir.filePath(QStringLiteral("ttyR1")),
                         QStringLiteral("-b"), QStringLiteral("19200"), QStringLiteral("--retries"),
                         QStringLiteral("1")}
                 + readArgs},
            {bus.tally.name,
             {QStringLiteral("monitor"), QStringLiteral("--config"), config}},
            {rtuServer.tally.name,
             QStringList{QStringLiteral("-p"),
                         QStringLiteral("rtu+tcp://127.0.0.1:%1").arg(rtuServer.port()),
                         QStringLiteral("--retries"), QStringLiteral("0")}
                 + readArgs},
            {mbapServer.tally.name,
             QStringList{QStringLiteral("-p"),
                         QStringLiteral("tcp://127.0.0.1:%1").arg(mbapServer.port()),
                         QStringLiteral("--retries"), QStringLiteral("0")}
                 + readArgs},
        };
        // The handlers below keep plain pointers to the programs. Held by unique_ptr, a program
        // stays at its address when the vector grows.
        std::vector<std::unique_ptr<Program>> programs;
        for (const auto &[name, args] : commands) {
            auto p = std::make_unique<Program>();
            p->name = name;
            Program *raw = p.get();
            connect(&p->process, &QProcess::readyReadStandardOutput, this,
                    [raw] { raw->out += raw->process.readAllStandardOutput(); });
            connect(&p->process, &QProcess::readyReadStandardError, this,
                    [raw] { raw->err += raw->process.readAllStandardError(); });
            connect(&p->process, &QProcess::finished, this, [raw] { raw->endedEarly = true; });
            endWithParent(p->process);
            p->process.start(CtlProcess::program(), args);
            QVERIFY2(p->process.waitForStarted(), qPrintable(name));
            programs.push_back(std::move(p));
        }

        QElapsedTimer clock;
        clock.start();
        const auto allDone = [&] {
            return read0.done() && read1.done() && bus.done() && rtuServer.done()
                   && mbapServer.done();
        };
        // A program that ended by itself cuts the wait short, as its pulls could no longer be
        // completed.
        const auto anyEnded = [&] {
            for (const auto &p : programs) {
                if (p->endedEarly)
                    return true;
            }
            return false;
        };
        // Where each stands, every half minute: a run that stalls shows where.
        qint64 shownMs = 0;
        // The limit is ten minutes per unit of scale. Running into it shows later as too few
        // pulls.
        while (!allDone() && !anyEnded() && clock.elapsed() < 10 * 60 * 1000 * n) {
            // The wait runs the event loop, and on it depend the simulated modules, the pull
            // timers and the collecting of output.
            QTest::qWait(50);
            if (clock.elapsed() - shownMs >= 30'000) {
                shownMs = clock.elapsed();
                qInfo("%lld s: pulls %d, %d, %d, %d, %d", shownMs / 1000, read0.tally.pulls,
                      read1.tally.pulls, bus.tally.pulls, rtuServer.tally.pulls,
                      mbapServer.tally.pulls);
            }
        }
        const qint64 tookMs = clock.elapsed();

        // The monitor's own count of its exchanges, from its endpoint.
        QByteArray metrics;
        {
            // Has to happen while the monitor still runs. If the connection fails, metrics stays
            // empty and the monitor is reported as having no reading.
            QTcpSocket get;
            get.connectToHost(QHostAddress::LocalHost, metricsPort);
            if (get.waitForConnected(2000)) {
                get.write("GET /metrics HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
                // Ends when the monitor closes the connection or sends nothing for two seconds.
                while (get.waitForReadyRead(2000))
                    metrics += get.readAll();
            }
        }

        for (auto &p : programs) {
            if (!p->endedEarly) {
                // Otherwise the stop requested here would itself be recorded as an early end.
                disconnect(&p->process, &QProcess::finished, this, nullptr);
                p->process.terminate();
                p->process.waitForFinished(10000);
            }
            // Takes what the readyRead handlers have not yet fetched, such as the last rows
            // written while stopping.
            p->out += p->process.readAllStandardOutput();
            p->err += p->process.readAllStandardError();
        }
        for (auto &b : busy) {
            b->kill();
            b->waitForFinished(2000);
        }

        // The figures, then the faults.
        const Tally tallies[] = {read0.tally, read1.tally, bus.tally, rtuServer.tally,
                                 mbapServer.tally};
        QStringList faults;
        int allPulls = 0;
        for (size_t i = 0; i < programs.size(); ++i) {
            const Program &p = *programs[i];
            const Tally &t = tallies[i];
            allPulls += t.pulls;
            // A program killed by a signal does not count as a normal exit, so each must handle
            // the terminate request and return. The text is what the GNU C++ runtime prints when
            // an exception goes uncaught.
            const bool aborted = p.endedEarly || p.process.exitStatus() != QProcess::NormalExit
                                 || p.err.contains("terminate called");
            int rows = 0;
            int good = 0;
            int bad = 0;
            QString goodValues;
            // The readers are judged by their CSV rows, the monitor by the counters it served.
            if (p.name != bus.tally.name) {
                const QStringList lines = QString::fromUtf8(p.out).split(QStringLiteral("\r\n"),
                                                                         Qt::SkipEmptyParts);
                // Starts at 1 to skip the header line.
                for (int l = 1; l < lines.size(); ++l) {
                    const QStringList f = csvFields(lines[l]);
                    ++rows;
                    // A row has eight fields: 3 to 6 hold the values and 7 the error. A good row
                    // has values and no error, a failed read the reverse; failed reads are
                    // expected here and are no fault.
                    const bool values = f.size() == 8 && !f[3].isEmpty() && f[7].isEmpty();
                    const bool error = f.size() == 8 && f[3].isEmpty() && !f[7].isEmpty();
                    if (values) {
                        ++good;
                        const QString v = f.mid(3, 4).join(u',');
                        // The first good row sets the text that all later ones must repeat. Only
                        // the first value is also held against the module's own figure.
                        if (goodValues.isEmpty())
                            goodValues = v;
                        if (v != goodValues || f[3] != QLatin1String("410"))
                            faults << QStringLiteral("%1: a row with values the module never gave: %2")
                                          .arg(p.name, lines[l]);
                    } else if (!error) {
                        // Neither kind: another number of fields, or values and error both present
                        // or both empty.
                        ++bad;
                        faults << QStringLiteral("%1: a row not well formed: %2").arg(p.name, lines[l]);
                    }
                }
            } else {
                for (const QByteArray &line : metrics.split('\n')) {
                    if (!line.startsWith("co2tool_exchanges_total{"))
                        continue;
                    // The count follows the last space. A line with result="ok" that ends in 57
                    // adds 57 to both rows and good; other results add to rows alone.
                    const int value = line.split(' ').last().toInt();
                    rows += value;
                    if (line.contains("result=\"ok\""))
                        good += value;
                }
            }
            // Replies not in a row are shown for information and are no fault, since a pull can
            // destroy a reply on its way.
            qInfo("%s: %d pulls, %d rows (%d with values, %d not well formed), %d replies sent, "
                  "%d replies not in a row, %s",
                  qPrintable(p.name), t.pulls, rows, good, bad, t.replies, t.replies - good,
                  aborted ? "ABORTED" : "no abort");
            if (aborted)
                faults << QStringLiteral("%1 ended early or abnormally after %2 pulls: %3")
                              .arg(p.name)
                              .arg(t.pulls)
                              .arg(QString::fromUtf8(p.err.right(400)));
            // Happens when the time limit was reached or some program ended early and stopped the
            // wait for all.
            if (t.pulls < t.wanted)
                faults << QStringLiteral("%1: only %2 of %3 pulls in %4 s")
                              .arg(p.name)
                              .arg(t.pulls)
                              .arg(t.wanted)
                              .arg(tookMs / 1000);
            // Without this a program that reported nothing but errors would pass, as its rows are
            // well formed.
            if (good == 0)
                faults << QStringLiteral("%1: no reading at all").arg(p.name);
        }
        qInfo("%d pulls in %.1f s", allPulls, double(tookMs) / 1000);
        QVERIFY2(faults.isEmpty(),
                 qPrintable(QStringLiteral("seed %1: %2").arg(seed).arg(faults.join(u'\n'))));
    }
};

// A core application is enough: the test needs an event loop for timers, sockets and processes,
// but no display.
QTEST_GUILESS_MAIN(tst_e2e_pulls)
#include "tst_e2e_pulls.moc"
