#include "line/rfc2217_line.h"
#include "line/tcp_line.h"
#include "timers_due.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using line::LineAddress;

namespace {

// An RFC 2217 server of the test's own, on loopback, with the answers a test wants: it takes
// COM-port control or refuses it, and confirms the rate asked for, or one of its own. Each
// connection is a session of its own.
class ComPortServer : public QObject
{
public:
    enum class Control { Accept, Refuse, Silent };

    explicit ComPortServer(Control control)
        : m_control(control)
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            m_peer = m_server.nextPendingConnection();
            m_received.clear();
            m_answeredControl = false;
            m_answeredRate = false;
            connect(m_peer, &QTcpSocket::readyRead, this, [this] { onBytes(); });
        });
    }

    quint16 port() const { return m_server.serverPort(); }
    QTcpSocket *peer() const { return m_peer; }
    QByteArray received() const { return m_received; }
    void answerRate(quint32 rate) { m_answerRate = rate; }

private:
    void onBytes()
    {
        m_received += m_peer->readAll();
        if (m_control == Control::Silent)
            return;
        const QByteArray will = QByteArray::fromHex("FFFB2C");
        if (!m_answeredControl && m_received.contains(will)) {
            m_answeredControl = true;
            // As ser2net does, the server asks for options of its own too.
            m_peer->write(
                QByteArray::fromHex("FFFB01FFFB03")
                + QByteArray::fromHex(m_control == Control::Accept ? "FFFD2C" : "FFFE2C"));
        }
        const qsizetype at = m_received.indexOf(QByteArray::fromHex("FFFA2C01"));
        if (!m_answeredRate && at >= 0 && m_received.size() >= at + 10) {
            m_answeredRate = true;
            QByteArray rate = m_received.mid(at + 4, 4);
            if (m_answerRate != 0)
                rate = QByteArray::fromHex(
                    QByteArray::number(m_answerRate, 16).rightJustified(8, '0'));
            m_peer->write(QByteArray::fromHex("FFFA2C65") + rate + QByteArray::fromHex("FFF0"));
        }
    }

    Control m_control;
    quint32 m_answerRate = 0;
    bool m_answeredControl = false;
    bool m_answeredRate = false;
    QTcpServer m_server;
    QTcpSocket *m_peer = nullptr;
    QByteArray m_received;
};

std::unique_ptr<line::Rfc2217Line> lineTo(quint16 port)
{
    LineAddress address;
    address.kind = LineAddress::Kind::Rfc2217;
    address.host = QStringLiteral("127.0.0.1");
    address.port = port;
    return std::make_unique<line::Rfc2217Line>(address, std::make_unique<line::TcpLine>(address));
}

} // namespace

// A session with a serial server that sets the remote port's rate.
class tst_rfc2217_line : public QObject
{
    Q_OBJECT

private slots:
    void opensOnceTheRateIsConfirmed()
    {
        ComPortServer server(ComPortServer::Control::Accept);
        auto rfc = lineTo(server.port());
        QVERIFY(rfc->setsRate());
        QVERIFY(!rfc->carriesMbap());
        QCOMPARE(rfc->describe(), QStringLiteral("rfc2217://127.0.0.1:%1").arg(server.port()));
        QSignalSpy opened(rfc.get(), &line::ByteLine::opened);
        rfc->open({19200, 3000});
        QVERIFY(opened.wait());
        QVERIFY(rfc->isOpen());
        // Our ECHO refused, 19200 8N1 asked for.
        QVERIFY(server.received().contains(QByteArray::fromHex("FFFE01")));
        QVERIFY(server.received().contains(
            QByteArray::fromHex("FFFA2C0100004B00FFF0FFFA2C0208FFF0FFFA2C0301FFF0FFFA2C0401FFF0")));

        // 0xFF in the data doubled on the way out, and undoubled on the way in.
        const qsizetype before = server.received().size();
        rfc->write(QByteArray::fromHex("01FF02"));
        QTRY_COMPARE(server.received().mid(before), QByteArray::fromHex("01FFFF02"));
        QSignalSpy arrived(rfc.get(), &line::ByteLine::bytesArrived);
        server.peer()->write(QByteArray::fromHex("FA25FFFF01"));
        QVERIFY(arrived.wait());
        QTRY_COMPARE(rfc->bytesAvailable(), 4);
        QCOMPARE(rfc->readAll(), QByteArray::fromHex("FA25FF01"));

        QSignalSpy failed(rfc.get(), &line::ByteLine::failed);
        server.peer()->close();
        QVERIFY(failed.wait());
        QVERIFY(!rfc->isOpen());
        // It opens again, and the new session's confirmation comes after anything the end of
        // the old one could still have queued: the failure was said once.
        rfc->open({19200, 3000});
        QVERIFY(opened.wait());
        QCOMPARE(failed.count(), 1);
    }

    void refusals_data()
    {
        QTest::addColumn<int>("control");
        QTest::addColumn<uint>("answeredRate");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no COM-port control")
            << int(ComPortServer::Control::Refuse) << 0u << "the server refuses COM-port control";
        QTest::newRow("another rate") << int(ComPortServer::Control::Accept) << 9600u
                                      << "the server set the rate to 9600 instead of 19200";
        QTest::newRow("a raw TCP port, silent")
            << int(ComPortServer::Control::Silent) << 0u << "no answer to the rate of 19200";
    }

    void refusals()
    {
        QFETCH(int, control);
        QFETCH(uint, answeredRate);
        QFETCH(QString, reason);
        ComPortServer server{ComPortServer::Control(control)};
        server.answerRate(answeredRate);
        auto rfc = lineTo(server.port());
        QSignalSpy failed(rfc.get(), &line::ByteLine::openFailed);
        QSignalSpy opened(rfc.get(), &line::ByteLine::opened);
        const int timeoutMs = 300;
        rfc->open({19200, timeoutMs});
        QVERIFY(failed.wait());
        const QString text = failed.at(0).at(0).toString();
        QVERIFY2(
            text.startsWith(QStringLiteral("127.0.0.1 port %1: %2").arg(server.port()).arg(reason)),
            qPrintable(text));
        // Said once: the time-outs of the connect and of the negotiation, the last things an
        // open arms, have had their turn.
        QVERIFY(runTimersDueWithin(timeoutMs + timeoutMs / 10));
        QCOMPARE(failed.count(), 1);
        QCOMPARE(opened.count(), 0);
        QVERIFY(!rfc->isOpen());
    }

    void aRefusedConnectionNamesHostAndPort()
    {
        quint16 port = 0;
        {
            QTcpServer gone;
            QVERIFY(gone.listen(QHostAddress::LocalHost));
            port = gone.serverPort();
        }
        auto rfc = lineTo(port);
        QSignalSpy failed(rfc.get(), &line::ByteLine::openFailed);
        rfc->open({});
        QVERIFY(failed.wait());
        QCOMPARE(
            failed.at(0).at(0).toString(),
            QStringLiteral("cannot connect to 127.0.0.1 port %1: Connection refused").arg(port));
    }
};

QTEST_GUILESS_MAIN(tst_rfc2217_line)
#include "tst_rfc2217_line.moc"
