/*
 * Drives the serial control and the link above it with a fake port in place of a device. Bytes fed
 * to the port pass through the control's receive threshold, become a receive event and reach the
 * link, which counts and traces them and decides whether a decoder sees them. All of this happens
 * inside the feeding call, so the tests check results at once and never spin an event loop. Each
 * test builds its own rig, normally opens it, sends a request that sets the expected reply, and
 * only then feeds bytes.
 */
#include "fake_serial_port.h"
#include "comlink/serial_control.h"
#include "comlink/serial_link.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// The serial control and link over the fake port: thresholds, events, states, the trust
// check in front of the decoders.
class tst_serial_link : public QObject
{
    Q_OBJECT

    struct Rig
    {
        // The order of these members matters: the control is built from the directory and the
        // port, and the link from the control, and they are destroyed in reverse. The fresh
        // directory keeps the COM mapping away from the user's own files.
        QTemporaryDir dir;
        FakeSerialPort port;
        comlink::SerialControl control{port.lineMaker(), ports::ComMapping(dir.path())};
        comlink::SerialLink link{control};
        // All three decoders append here, so an entry shows that a decoder ran but not which one.
        // The decoders capture this, so a Rig must stay where it was built.
        QList<QByteArray> decoded;

        Rig()
        {
            // Port and settings are set before opening, because the control refuses a new port
            // number while it is open.
            control.setCommPort(5);
            control.setSettings(QStringLiteral("19200,N,8,1"));
            link.setDecoder(comlink::CmdKind::Measurement,
                            [this](const QByteArray &r) { decoded << r; });
            link.setDecoder(comlink::CmdKind::ParameterRead,
                            [this](const QByteArray &r) { decoded << r; });
            link.setDecoder(comlink::CmdKind::AddressRead,
                            [this](const QByteArray &r) { decoded << r; });
        }
        void open()
        {
            // A failing QVERIFY returns from this helper only: openOnComm() is skipped and the
            // failure is recorded, but the calling test runs on.
            QVERIFY(control.setPortOpen(true));
            link.openOnComm();
        }
        // What a read command does once its checks passed.
        void sendRead(comlink::CmdKind kind, const QByteArray &frame, int replyLen)
        {
            // The same steps in the same order as a real read: check the port, drop what is left
            // of an earlier reply, then send. Without the reset, old bytes would count towards the
            // new reply.
            QVERIFY(link.checkPortForRequest());
            link.resetReceive();
            modbus::Frame f{};
            // std::copy checks no bounds, so the request must fit in a Frame; the tests pass 8
            // bytes.
            std::copy(frame.begin(), frame.end(), f.begin());
            link.sendRead({f, kind, qint16(replyLen)});
        }
    };

    // Station 1, function 3, 8 data bytes, then the registers 410, 2500, 6000 and 100 (019A, 09C4,
    // 1770, 0064) and the CRC: 3 + 8 + 2 = 13 bytes, the reply length the measurement tests ask
    // for.
    static QByteArray goodReply() { return QByteArray::fromHex("010308019A09C4177000649ADE"); }

private slots:
    void opensTheMappedDeviceAtTheRate()
    {
        Rig rig;
        rig.open();
#ifdef Q_OS_WIN
        QCOMPARE(rig.port.device(), QStringLiteral("COM5"));
#else
        QCOMPARE(rig.port.device(), QStringLiteral("/dev/ttyUSB0"));
#endif
        QCOMPARE(rig.port.baudRate(), 19200);
        QVERIFY(!rig.control.setCommPort(6)); // refused while open
        QCOMPARE(rig.control.commPort(), 5);
    }

    void settingsText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("9600") << "9600,N,8,1" << true;
        QTest::newRow("2400") << "2400,N,8,1" << true;
        QTest::newRow("rate 0") << "0,N,8,1" << false;
        QTest::newRow("negative") << "-5,N,8,1" << false;
        QTest::newRow("even parity") << "9600,E,8,1" << false;
        QTest::newRow("garbage") << "fast" << false;
    }
    void settingsText()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        Rig rig;
        QCOMPARE(rig.control.setSettings(text), accepted);
        // A refused text must leave the rig's own setting in place. Both accepted rows differ from
        // it, so a text that was accepted but not stored would show as well.
        QCOMPARE(rig.control.settings(), accepted ? text : QStringLiteral("19200,N,8,1"));
    }

    // However the 13 bytes are chunked, exactly one receive event comes, at the 13th.
    void thresholdOverChunks_data()
    {
        QTest::addColumn<QList<int>>("chunks");
        QTest::newRow("whole") << QList<int>{13};
        QTest::newRow("byte by byte") << QList<int>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
        QTest::newRow("12 then 1") << QList<int>{12, 1};
        QTest::newRow("uneven") << QList<int>{3, 5, 2, 3};
    }
    void thresholdOverChunks()
    {
        QFETCH(QList<int>, chunks);
        Rig rig;
        rig.open();
        rig.sendRead(comlink::CmdKind::Measurement, QByteArray::fromHex("0103000000044409"), 13);
        const QByteArray reply = goodReply();
        int at = 0;
        for (int n : chunks) {
            // Checked before each chunk, so an event that comes too early fails here. For 3, 5, 2,
            // 3 the checks fall at 0, 3, 8 and 10 bytes, all short of 13.
            QCOMPARE(rig.decoded.size(), 0);
            QCOMPARE(rig.link.state(), comlink::LinkState::Awaiting);
            rig.port.feed(reply.mid(at, n));
            at += n;
        }
        QCOMPARE(rig.decoded, QList<QByteArray>{reply});
        QCOMPARE(rig.link.recvCount(), 1);
        QCOMPARE(rig.link.state(), comlink::LinkState::Answered);
        QCOMPARE(rig.port.bytesAvailable(), 0);
    }

    void thresholdZeroRaisesNothing()
    {
        Rig rig;
        rig.open();
        // A reset with no request after it leaves nothing expected, so even a whole reply raises
        // no event. The spy sits on the control itself, which rules out an event that the link
        // merely ignored.
        rig.link.resetReceive();
        QSignalSpy events(&rig.control, &comlink::SerialControl::onComm);
        rig.port.feed(goodReply());
        QCOMPARE(events.size(), 0);
        QCOMPARE(rig.link.recvCount(), 0);
    }

    // Right after opening, every byte is an event of its own; no decoder runs for CmdKind::None.
    void afterOpeningEachByteIsAnEvent()
    {
        Rig rig;
        rig.open();
        QSignalSpy traces(&rig.link, &comlink::SerialLink::receiveTraceChanged);
        rig.port.feed(QByteArray::fromHex("0A"));
        rig.port.feed(QByteArray::fromHex("0F"));
        QCOMPARE(rig.link.recvCount(), 2);
        QCOMPARE(traces.size(), 2);
        // A trace holds the bytes of its own event only: 0A was taken by the first event and is
        // not repeated here.
        QCOMPARE(traces.last().first().toString(), QStringLiteral(" 0F"));
        QVERIFY(rig.decoded.isEmpty());
        QCOMPARE(rig.link.state(), comlink::LinkState::Answered);
    }

    void newQueryDiscardsHalfAReply()
    {
        Rig rig;
        rig.open();
        rig.sendRead(comlink::CmdKind::Measurement, QByteArray::fromHex("0103000000044409"), 13);
        rig.port.feed(goodReply().first(6));
        rig.sendRead(comlink::CmdKind::Measurement, QByteArray::fromHex("0103000000044409"), 13);
        rig.port.feed(goodReply().first(7)); // 13 bytes since the first request, 7 since the second
        QVERIFY(rig.decoded.isEmpty());
        // The remaining 6 bytes complete the second reply, 7 + 6 = 13. Comparing the content also
        // shows that none of the first 6 bytes were kept.
        rig.port.feed(goodReply().mid(7));
        QCOMPARE(rig.decoded, QList<QByteArray>{goodReply()});
    }

    // Shown and counted, but not taken as values, and the lamp stays yellow.
    void untrustedReplyIsShownNotDecoded_data()
    {
        QTest::addColumn<comlink::CmdKind>("kind");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("decoded");
        QByteArray bad = goodReply();
        // Flips the last CRC byte, DE to 21. The length stays 13, so the receive event still comes
        // and only the CRC check can tell the replies apart.
        bad[12] = char(bad[12] ^ 0xFF);
        QTest::newRow("measurement, bad crc") << comlink::CmdKind::Measurement << bad << false;
        QTest::newRow("parameter, bad crc") << comlink::CmdKind::ParameterRead << bad << false;
        QTest::newRow("measurement, good") << comlink::CmdKind::Measurement << goodReply() << true;
        // The address answer goes to its decoder, which checks its CRC itself.
        QTest::newRow("address, bad crc") << comlink::CmdKind::AddressRead << bad << true;
    }
    void untrustedReplyIsShownNotDecoded()
    {
        QFETCH(comlink::CmdKind, kind);
        QFETCH(QByteArray, reply);
        QFETCH(bool, decoded);
        Rig rig;
        rig.open();
        // Every row sends the same bytes; the kind given with them selects the decoder and whether
        // the CRC is checked first.
        rig.sendRead(kind, QByteArray::fromHex("0103000000044409"), 13);
        QSignalSpy traces(&rig.link, &comlink::SerialLink::receiveTraceChanged);
        rig.port.feed(reply);
        QCOMPARE(traces.size(), 1);
        QCOMPARE(rig.link.recvCount(), 1);
        QCOMPARE(rig.decoded.size(), decoded ? 1 : 0);
        QCOMPARE(rig.link.state(),
                 decoded ? comlink::LinkState::Answered : comlink::LinkState::Awaiting);
    }

    // Every reply to a measurement reaches the recording, trusted or not, with the request
    // it answered; after the decoder and the state, so that the window is up to date by then.
    void measurementRepliesAreReported_data()
    {
        QTest::addColumn<comlink::CmdKind>("kind");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("reports");
        QByteArray bad = goodReply();
        bad[12] = char(bad[12] ^ 0xFF);
        QTest::newRow("measurement, good") << comlink::CmdKind::Measurement << goodReply() << 1;
        QTest::newRow("measurement, bad crc") << comlink::CmdKind::Measurement << bad << 1;
        QTest::newRow("parameter read") << comlink::CmdKind::ParameterRead << goodReply() << 0;
    }
    void measurementRepliesAreReported()
    {
        QFETCH(comlink::CmdKind, kind);
        QFETCH(QByteArray, reply);
        QFETCH(int, reports);
        Rig rig;
        rig.open();
        rig.sendRead(kind, QByteArray::fromHex("0103000000044409"), 13);
        const bool trusted = reply == goodReply();
        QList<std::tuple<QByteArray, modbus::Frame, bool, comlink::LinkState, qsizetype>> reported;
        connect(&rig.link, &comlink::SerialLink::measurementReplyTaken, this,
                [&](const QByteArray &r, const comlink::LinkRequest &request, bool t) {
                    // State and decoder count are taken while the signal is being emitted, not
                    // after feed() returns; only that proves the order.
                    reported.append({r, request.frame, t, rig.link.state(), rig.decoded.size()});
                });
        rig.port.feed(reply);
        QCOMPARE(reported.size(), reports);
        // With no report expected the list is empty, and first() below needs an entry.
        if (reports == 0)
            return;
        const auto &[r, frame, t, state, decoded] = reported.first();
        QCOMPARE(r, reply);
        QCOMPARE(modbus::toBytes(frame), QByteArray::fromHex("0103000000044409"));
        QCOMPARE(t, trusted);
        QCOMPARE(state, trusted ? comlink::LinkState::Answered : comlink::LinkState::Awaiting);
        QCOMPARE(decoded, trusted ? 1 : 0);
    }

    void replyShorterThanItsCommandIsNotDecoded()
    {
        Rig rig;
        rig.open();
        rig.sendRead(comlink::CmdKind::ParameterRead, QByteArray::fromHex("020300040001C5F8"), 7);
        // One register makes a 7-byte reply, 3 + 2 + 2. With the threshold lowered to 5, the five
        // bytes below raise an event although the request asked for 7.
        rig.link.expectReply(5); // a threshold below the reply length, as a late change would
        rig.port.feed(QByteArray::fromHex("0283023131")); // 5-byte exception reply
        QCOMPARE(rig.link.recvCount(), 1);
        QVERIFY(rig.decoded.isEmpty());
    }

    void writeKindRunsNoDecoder()
    {
        Rig rig;
        rig.open();
        rig.link.resetReceive();
        // Sets the expectation without sending anything. The 8 bytes fed next exceed the 6
        // expected and still count as an answer.
        rig.link.expect({{}, comlink::CmdKind::ParameterWrite, 6});
        rig.port.feed(QByteArray::fromHex("02060A042710D1DC"));
        QVERIFY(rig.decoded.isEmpty());
        QCOMPARE(rig.link.state(), comlink::LinkState::Answered);
    }

    void portClosedForARead()
    {
        Rig rig;
        // The flag is set by hand while the port was never opened, so the check has to notice the
        // real state and clear the flag.
        rig.link.setCommOpened(true);
        rig.link.showLinkState(comlink::LinkState::Answered);
        // The window's message comes first, then the red lamp.
        QList<comlink::LinkState> stateWhenReported;
        connect(&rig.link, &comlink::SerialLink::portClosedForRequest, this,
                [&] { stateWhenReported << rig.link.state(); });
        QVERIFY(!rig.link.checkPortForRequest());
        QCOMPARE(stateWhenReported, QList<comlink::LinkState>{comlink::LinkState::Answered});
        QCOMPARE(rig.link.state(), comlink::LinkState::PortClosed);
        QVERIFY(!rig.link.commOpened());
    }

    void sendIfOpen()
    {
        Rig rig;
        const comlink::LinkRequest request{modbus::makeFrame(0xFA, 0x25, 0x0200, 0x0001),
                                           comlink::CmdKind::AddressRead, 6};
        rig.link.setCommOpened(true);
        QSignalSpy portClosed(&rig.link, &comlink::SerialLink::portClosedForRequest);
        // Unlike checkPortForRequest(), this only turns the lamp to PortClosed: no signal is
        // emitted and the opened flag stays as it was.
        rig.link.sendIfOpen(request);
        QCOMPARE(rig.link.state(), comlink::LinkState::PortClosed);
        QCOMPARE(portClosed.size(), 0);
        QVERIFY(rig.link.commOpened());
        rig.open();
        rig.link.sendIfOpen(request);
        QCOMPARE(rig.link.state(), comlink::LinkState::Answered);
        // A single write: the request made while the port was closed was dropped, not queued for
        // the opening.
        QCOMPARE(rig.port.writes(), QList<QByteArray>{QByteArray::fromHex("FA250200000199FE")});
    }

    // An unplugged device is one event of another kind: counted, nothing else, port closed.
    void unplugIsOneCountedEvent()
    {
        Rig rig;
        rig.open();
        rig.sendRead(comlink::CmdKind::Measurement, QByteArray::fromHex("0103000000044409"), 13);
        QSignalSpy traces(&rig.link, &comlink::SerialLink::receiveTraceChanged);
        rig.port.unplug();
        QCOMPARE(rig.link.recvCount(), 1);
        QCOMPARE(traces.size(), 0);
        // The lamp keeps waiting after the unplug; the closed port comes to light at the next
        // check, which fails below.
        QCOMPARE(rig.link.state(), comlink::LinkState::Awaiting);
        QVERIFY(!rig.control.portOpen());
        QVERIFY(!rig.link.checkPortForRequest());
    }

    void recvCountStopsAtItsLimit()
    {
        Rig rig;
        rig.open();
        // One below the largest 32-bit signed int. After opening each byte is an event, so the
        // first reaches 2147483647 and the other two must leave it there instead of overflowing.
        rig.link.setRecvCount(2147483646);
        rig.port.feed("a");
        rig.port.feed("b");
        rig.port.feed("c");
        QCOMPARE(rig.link.recvCount(), 2147483647);
    }
};

// Runs on a QCoreApplication, so no display is needed. The .moc include below is required because
// the Q_OBJECT class is defined in a .cpp.
QTEST_GUILESS_MAIN(tst_serial_link)
#include "tst_serial_link.moc"
