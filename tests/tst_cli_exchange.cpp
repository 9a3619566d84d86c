/*
 * Feeds canned replies, frames and typed values to co2ctl's exchange, bus and output functions and
 * compares the outcomes and texts that come back. The helpers build ReplyFacts as a line would
 * leave them; outcomeOf weighs those against a Request, and the Outcome then goes on to summary,
 * failureText or ExchangeStats. A slot whose name ends in _data fills a table, and Qt Test runs
 * the slot of the same name once for each row. Columns are fetched by name and type, so the two
 * slots must agree on both.
 */
#include "commands/parameter_value.h"
#include "exchange/exchange.h"
#include "output/cli_messages.h"
#include "output/exchange_stats.h"

#include "modbus/frame.h"

#include <QTest>

using namespace commands;
using namespace exchange;
using namespace output;

// Table columns carry these types through Qt's metatype system. The macro specialises a Qt
// template, so it stands outside any namespace and spells the types out in full.
Q_DECLARE_METATYPE(exchange::Request)
Q_DECLARE_METATYPE(exchange::ReplyFacts)

namespace {

using Kind = modbus::ExchangeError::Kind;
using End = ReplyFacts::End;
using Fault = ReplyFacts::Fault;

// A reply: its PDU, function code first.
ReplyFacts reply(const char *pduHex)
{
    // The end stays at its default, which outcomeOf must take as a reply received: the rows that
    // expect "ok" rest on it.
    ReplyFacts f;
    // fromHex skips characters that are not hex digits, so the blanks in some rows are only for
    // the eye.
    f.pdu = QByteArray::fromHex(pduHex);
    return f;
}

// No reply taken: the tries ran out, after what came on the way.
ReplyFacts noReply(QList<Fault> faults = {})
{
    ReplyFacts f;
    f.end = End::Timeout;
    // The order counts: outcomeOf reports the last fault, and a plain timeout only if the list is
    // empty.
    f.faults = faults;
    return f;
}

ReplyFacts lineFailed()
{
    ReplyFacts f;
    f.end = End::Disconnected;
    f.detail = QStringLiteral("Resource error.");
    return f;
}

ReplyFacts exception(int function, int code)
{
    ReplyFacts f;
    // An exception reply sets the top bit of the function code: function 3 with code 2 gives the
    // bytes 83 02.
    f.pdu.append(char(function | 0x80));
    f.pdu.append(char(code));
    return f;
}

// "ok 1,2" for values, else the error's text.
QString summary(const Outcome &o)
{
    if (!o.ok())
        return o.error->text();
    QStringList values;
    for (const quint16 v : o.values)
        values << QString::number(v);
    // With no values the text is "ok " with its trailing blank, which is what the row for a
    // write's echo expects.
    return QStringLiteral("ok ") + values.join(u',');
}

} // namespace

// What an exchange comes to, from what came over the line; how co2ctl says it;
// the values param set refuses; the summary of a run of exchanges.
class tst_cli_exchange : public QObject
{
    Q_OBJECT

private slots:
    void outcomes_data()
    {
        QTest::addColumn<Request>("request");
        QTest::addColumn<ReplyFacts>("facts");
        QTest::addColumn<QString>("outcome");

        const Request read4 = Request::read(1, 0, 4);
        // 9500 is 0x251C, the value the echoes below carry after the register address 0A04.
        const Request write = Request::write(1, 0x0A04, 9500);
        const Request address = Request::addressRequest();
        // After function 03 and byte count 08 come 019A, 09C4, 1770 and 0064: 410, 2500, 6000 and
        // 100.
        QTest::newRow("read: four registers")
            << read4 << reply("0308019A09C4177000 64") << "ok 410,2500,6000,100";
        // This reply agrees with itself, 4 bytes announced and 4 sent, but four registers need 8.
        QTest::newRow("read: fewer registers than asked")
            << read4 << reply("0304019A09C4") << "malformed";
        // The count says 0A, ten bytes, while the right eight follow: the data alone would pass,
        // so the count has to be checked too.
        QTest::newRow("read: a byte count that lies")
            << read4 << reply("030A019A09C417700064") << "malformed";
        QTest::newRow("read: silence") << read4 << noReply() << "timeout";
        // A damaged reply tells more than the silence after it, so the fault wins over the
        // timeout.
        QTest::newRow("read: a bad CRC, then silence") << read4 << noReply({Fault::Crc}) << "crc";
        QTest::newRow("read: another station")
            << read4 << noReply({Fault::Mismatch}) << "malformed";
        QTest::newRow("read: the last try tells")
            << read4 << noReply({Fault::Mismatch, Fault::Crc}) << "crc";
        QTest::newRow("read: exception 2") << read4 << exception(3, 2) << "exception 2";
        QTest::newRow("read: gateway, no path") << read4 << exception(3, 10) << "exception 10";
        QTest::newRow("read: gateway, no answer") << read4 << exception(3, 11) << "exception 11";
        QTest::newRow("read: a reply of another function")
            << read4 << reply("060A04251C") << "malformed";
        // The function byte has its exception bit set, but no code follows, so there is no
        // exception number to report.
        QTest::newRow("read: an exception cut short") << read4 << reply("83") << "malformed";
        QTest::newRow("read: the port went") << read4 << lineFailed() << "disconnected";
        QTest::newRow("write: the echo") << write << reply("060A04251C") << "ok ";
        // 0x2710 is 10000, not the 9500 written: an echo counts as success only if it repeats both
        // register and value.
        QTest::newRow("write: an echo of another value")
            << write << reply("060A042710") << "malformed";
        QTest::newRow("write: an echo to another register")
            << write << reply("060A05251C") << "malformed";
        QTest::newRow("write: exception 3") << write << exception(6, 3) << "exception 3";
        // The station is the last byte of the answer and comes out as the outcome's only value.
        QTest::newRow("address: station 5") << address << reply("250105") << "ok 5";
        QTest::newRow("address: station 0 as it comes") << address << reply("250100") << "ok 0";
        QTest::newRow("address: collided answers") << address << noReply({Fault::Crc}) << "crc";
        QTest::newRow("address: too short") << address << reply("2501") << "malformed";
    }
    void outcomes()
    {
        QFETCH(Request, request);
        QFETCH(ReplyFacts, facts);
        QFETCH(QString, outcome);
        QCOMPARE(summary(outcomeOf(request, facts)), outcome);
    }

    // The requests on an RTU line, byte for byte: the vendor's address request as the module's
    // documentation gives it.
    void requestsOnTheWire_data()
    {
        QTest::addColumn<Request>("request");
        QTest::addColumn<QByteArray>("bytes");
        // The constant is compared as a whole frame, because rtuRequest returns the bytes ready to
        // send, CRC included.
        const auto &a = module::kAddressRequest;
        QTest::newRow("address request")
            << Request::addressRequest()
            << QByteArray(reinterpret_cast<const char *>(a.data()), qsizetype(a.size()));
        // The CRC, 44 09 with its low byte first, is written out here, so this row also checks the
        // CRC calculation instead of repeating it through withCrc.
        QTest::newRow("read 4 of station 1")
            << Request::read(1, 0, 4) << QByteArray::fromHex("0103000000044409");
        // F7 is station 247 and 02BC is 700. A write carries the value where a read carries the
        // register count.
        QTest::newRow("write alarm 700 to station 247")
            << Request::write(247, 0x0A06, 700)
            << modbus::withCrc(QByteArray::fromHex("F7060A0602BC"));
    }
    void requestsOnTheWire()
    {
        QFETCH(Request, request);
        QFETCH(QByteArray, bytes);
        QCOMPARE(bus::rtuRequest(request), bytes);
    }

    // How an RTU line's input is cut for a request: by the reply's length, known from the
    // request and the reply's first bytes, then by its CRC and station.
    void rtuCuts_data()
    {
        QTest::addColumn<Request>("request");
        QTest::addColumn<QByteArray>("received");
        QTest::addColumn<int>("kind"); // bus::RtuCut::Kind
        // The bytes the reader may drop from its input: the whole frame once it is judged, good or
        // bad, and 0 while its end is unknown.
        QTest::addColumn<int>("consumed");
        using K = bus::RtuCut::Kind;
        const Request read4 = Request::read(1, 0, 4);
        // 13 bytes: station, function and byte count, then 8 of data and 2 of CRC.
        const QByteArray good = modbus::withCrc(QByteArray::fromHex("010308019A09C417700064"));
        QTest::newRow("whole") << read4 << good << int(K::Reply) << int(good.size());
        QTest::newRow("short of a byte") << read4 << good.chopped(1) << int(K::Incomplete) << 0;
        QTest::newRow("one byte") << read4 << good.first(1) << int(K::Incomplete) << 0;
        // The length follows the count in the reply, not the request: 04 makes a frame of 9 bytes,
        // though four registers would take 13.
        QTest::newRow("a byte count that says 2 registers")
            << read4 << QByteArray::fromHex("010304") << int(K::Incomplete) << 0;
        QTest::newRow("whole, and noise after")
            << read4 << good + "\x00" << int(K::Reply) << int(good.size());
        QByteArray bad = good;
        // Byte 4 is register data, 9A turned into 8A. The three leading bytes that give the length
        // stay whole, so the frame is still cut at 13 bytes and fails on its CRC alone.
        bad[4] = char(bad[4] ^ 0x10);
        QTest::newRow("a wrong CRC") << read4 << bad << int(K::Crc) << int(bad.size());
        // The CRC is right for station 2, so the frame passes that check and is turned down for
        // its station. It is still consumed whole, which clears the way for the awaited reply.
        const QByteArray other = modbus::withCrc(QByteArray::fromHex("020308019A09C417700064"));
        QTest::newRow("another station") << read4 << other << int(K::Mismatch) << int(other.size());
        // An exception has no byte count: three bytes and the CRC make 5, whatever the request
        // asked for.
        const QByteArray exc = modbus::withCrc(QByteArray::fromHex("018302"));
        QTest::newRow("an exception, 5 bytes") << read4 << exc << int(K::Reply) << 5;
        // Function 10 is neither the 03 asked for nor its exception 83, so no length can be told
        // and nothing is consumed.
        QTest::newRow("another function")
            << read4 << QByteArray::fromHex("0110") << int(K::Unframable) << 0;
        const QByteArray answer = modbus::withCrc(QByteArray::fromHex("FA250107"));
        QTest::newRow("the address answer, 6 bytes")
            << Request::addressRequest() << answer << int(K::Reply) << 6;
        // A write's reply has a fixed length, 6 bytes and the CRC, so no count is read from it.
        const QByteArray echo = modbus::withCrc(QByteArray::fromHex("01060A04251C"));
        QTest::newRow("a write's echo, 8 bytes")
            << Request::write(1, 0x0A04, 9500) << echo << int(K::Reply) << 8;
    }
    void rtuCuts()
    {
        QFETCH(Request, request);
        QFETCH(QByteArray, received);
        QFETCH(int, kind);
        QFETCH(int, consumed);
        const bus::RtuCut cut = bus::cutRtuReply(request, received);
        QCOMPARE(int(cut.kind), kind);
        QCOMPARE(cut.consumed, consumed);
        // How long the frame is known to be so far: the reader sleeps until then.
        if (cut.kind == bus::RtuCut::Kind::Incomplete) {
            // Below three bytes the least a reply can be is 5, an exception. From the third byte
            // on it is the count plus 5: 08 gives 13, 04 gives 9. This holds for reads, and the
            // Incomplete rows are all reads. The quint8 cast keeps counts above 127 from turning
            // negative.
            const int needed = received.size() >= 3 ? 5 + quint8(received[2]) : 5;
            QCOMPARE(cut.needed, needed);
        }
    }

    // Over Modbus TCP: the answer is the reply with the request's transaction and unit ids.
    void mbapMatches()
    {
        const Request read4 = Request::read(3, 0, 4);
        const auto adu = [](int id, int unit) {
            // The PDU is the same throughout, an exception 11 to a read, so the two ids alone
            // decide the match, even for the address request below.
            return modbus::MbapAdu{quint16(id), quint8(unit), QByteArray::fromHex("830B")};
        };
        QCOMPARE(bus::matchMbap(read4, 7, adu(7, 3)), bus::MbapMatch::Reply);
        // An older transaction id marks an answer to an earlier request, kept apart from a wrong
        // unit under the right id.
        QCOMPARE(bus::matchMbap(read4, 7, adu(6, 3)), bus::MbapMatch::Late);
        QCOMPARE(bus::matchMbap(read4, 7, adu(7, 4)), bus::MbapMatch::Mismatch);
        // The address request goes to unit 250, so its answer must come back under that unit.
        QCOMPARE(bus::matchMbap(Request::addressRequest(), 1, adu(1, 250)), bus::MbapMatch::Reply);
        QCOMPARE(bus::nextTransactionId(1), 2);
        QCOMPARE(bus::nextTransactionId(0xFFFF), 1); // 0 is what careless gateways send back
    }

    void failureTexts_data()
    {
        QTest::addColumn<ReplyFacts>("facts");
        QTest::addColumn<QString>("text");
        QTest::newRow("timeout") << noReply() << "no reply within 300 ms";
        QTest::newRow("crc") << noReply({Fault::Crc}) << "a reply with a wrong CRC";
        QTest::newRow("named exception")
            << exception(3, 2) << "the module answered exception 2 (illegal data address)";
        // Code 99 has no name to show, so the number stands alone without brackets.
        QTest::newRow("other exception") << exception(3, 99) << "the module answered exception 99";
        QTest::newRow("gateway: no path")
            << exception(3, 10)
            << "the gateway got no answer from the station: it has no path to it (exception 10, "
               "gateway path unavailable)";
        QTest::newRow("gateway: no answer")
            << exception(3, 11)
            << "the gateway got no answer from the station (exception 11, gateway target device "
               "failed to respond)";
        QTest::newRow("malformed")
            << noReply({Fault::Mismatch}) << "a reply of the wrong station, function or length";
        // In the outcomes table this is "malformed", like the row above, but the text is more
        // exact: 2 bytes came, and four registers make 8.
        QTest::newRow("short read")
            << reply("0302 01F4") << "a reply with 2 bytes of registers where 8 were asked for";
    }
    void failureTexts()
    {
        QFETCH(ReplyFacts, facts);
        QFETCH(QString, text);
        // 300 is the time-out in ms that the timeout text quotes. The facts are always judged as
        // replies to a read of four registers.
        QCOMPARE(failureText(outcomeOf(Request::read(1, 0, 4), facts), 300), text);
    }

    void portFailureText()
    {
        const Outcome o = outcomeOf(Request::read(1, 0, 4), lineFailed());
        QVERIFY(o.portFailed());
        QCOMPARE(failureText(o, 300), QStringLiteral("the port failed: Resource error."));
    }

    // What param set writes, or refuses before anything goes out: the window's rules and
    // co2ctl's own (the coefficient's lower bound, the alarm's range, one station).
    void parameterValues_data()
    {
        using P = module::Parameter;
        QTest::addColumn<module::Parameter>("parameter");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("registerValue"); // -1: refused
        QTest::addColumn<QString>("refusal");

        // The register holds the coefficient times 10000, so 0.2 to 5 becomes 2000 to 50000.
        QTest::newRow("coefficient 1") << P::Coefficient << "1.0000" << 10000 << "";
        QTest::newRow("coefficient 5, the top") << P::Coefficient << "5" << 50000 << "";
        QTest::newRow("coefficient 0.2, the bottom") << P::Coefficient << "0.2" << 2000 << "";
        QTest::newRow("coefficient above 5")
            << P::Coefficient << "5.0001" << -1 << "coefficient: 5.0001 is above 5.0000";
        QTest::newRow("coefficient below 0.2, which the window sends")
            << P::Coefficient << "0.1" << -1
            << "coefficient: 0.1 is below 0.2000, the lowest the module is made for";
        // 0.19999 times 10000 is 1999.9, which rounds to the allowed 2000. The bound must
        // therefore be tested on the typed number, before rounding.
        QTest::newRow("coefficient just below 0.2, rounding to 2000")
            << P::Coefficient << "0.19999" << -1 << "is below 0.2000";
        QTest::newRow("coefficient negative") << P::Coefficient << "-1" << -1 << "is below 0.2000";
        // 65536 - 5 = 65531.
        QTest::newRow("offset negative: two's complement") << P::Offset << "-5" << 65531 << "";
        // Rounding half away from zero would give 3 here.
        QTest::newRow("offset halves to even") << P::Offset << "2.5" << 2 << "";
        // 65536 - 0.3 is 65535.7, which rounds to 65536, one more than 16 bits hold.
        QTest::newRow("offset rounding to 65536")
            << P::Offset << "-0.3" << -1 << "offset: -0.3 gives a register value outside";
        QTest::newRow("alarm 800") << P::Alarm << "800" << 800 << "";
        QTest::newRow("alarm 0, the bottom") << P::Alarm << "0" << 0 << "";
        QTest::newRow("alarm 1400, the top") << P::Alarm << "1400" << 1400 << "";
        QTest::newRow("alarm 1400.4, though it rounds to 1400")
            << P::Alarm << "1400.4" << -1 << "alarm: 1400.4 lies outside 0..1400 ppm";
        QTest::newRow("alarm 1401, which the window sends")
            << P::Alarm << "1401" << -1
            << "alarm: 1401 lies outside 0..1400 ppm, the range the module is made for";
        QTest::newRow("alarm 65535") << P::Alarm << "65535" << -1 << "outside 0..1400 ppm";
        QTest::newRow("alarm -5, which the window sends as 65531")
            << P::Alarm << "-5" << -1 << "alarm: -5 lies outside 0..1400 ppm";
        // 65536 breaks both ranges, so this row fixes the order: the wide one is checked before
        // 0..1400.
        QTest::newRow("alarm 65536: the window's refusal first")
            << P::Alarm << "65536" << -1 << "alarm: 65536 lies outside -65535..65535";
        QTest::newRow("not a number")
            << P::Alarm << "seven" << -1 << "alarm: \"seven\" is not a number";
        QTest::newRow("empty") << P::Alarm << "" << -1 << "is not a number";
    }
    void parameterValues()
    {
        QFETCH(module::Parameter, parameter);
        QFETCH(QString, text);
        QFETCH(int, registerValue);
        QFETCH(QString, refusal);
        const auto checked = checkedParameterValue(parameter, text);
        if (registerValue >= 0) {
            // The result is a variant of register value or refusal. An accepted row ends here, as
            // it has no refusal to compare.
            QCOMPARE(std::get<quint16>(checked), quint16(registerValue));
            return;
        }
        const QString said
            = refusalText(std::get<ParameterValueRefusal>(checked),
                          QString::fromLatin1(module::registerOf(parameter).name), text);
        // Only a part of the text is asked for, since many rows give just the telling words. A
        // failure prints the whole sentence.
        QVERIFY2(said.contains(refusal), qPrintable(said));
    }

    void stats()
    {
        ExchangeStats s;
        // An Outcome without an error counts as good, so only the time needs setting.
        const auto ok = [](double ms) {
            Outcome o;
            o.elapsedMs = ms;
            return o;
        };
        s.add(ok(13.4));
        s.add(outcomeOf(Request::read(1, 0, 4), noReply()));
        s.add(ok(15.0));
        s.add(outcomeOf(Request::read(1, 0, 4), exception(3, 2)));
        s.add(ok(13.1));
        s.add(outcomeOf(Request::read(1, 0, 4), noReply()));
        // The times come from the three good exchanges alone: 13.1, 13.4 and 15.0, with the median
        // in the middle.
        QCOMPARE(s.text(), QStringLiteral("6 requests, 3 good, 2 timeout, 1 exception 2; exchange "
                                          "time min 13.1 ms, median 13.4 ms, max 15.0 ms"));
        ExchangeStats silent;
        silent.add(outcomeOf(Request::read(1, 0, 4), noReply()));
        // With no good exchange there is no time to show, so that part is left out rather than
        // given as zeros.
        QCOMPARE(silent.text(), QStringLiteral("1 request, 0 good, 1 timeout"));

        // An unplug: the exchange under way fails, the rounds while the port is away are missed
        // without a request.
        ExchangeStats away;
        away.add(ok(13.0));
        away.add(outcomeOf(Request::read(1, 0, 4), lineFailed()));
        away.addMissed();
        away.addMissed();
        away.add(ok(14.0));
        // Five events but three requests: missed rounds are told apart and never counted as
        // requests.
        QCOMPARE(away.text(), QStringLiteral("3 requests, 2 good, 1 disconnected, 2 rounds missed "
                                             "while the port was away; exchange time min 13.0 ms, "
                                             "median 13.5 ms, max 14.0 ms"));
        QCOMPARE(away.missed(), 2);

        // The median of an even count is the mean of the middle two, to a tenth of a ms.
        ExchangeStats even;
        // Given out of order on purpose of the check: sorted, the middle two are 13.04 and 14.0,
        // whose mean 13.52 is rounded to 13.5.
        for (const double ms : {20.0, 13.04, 14.0, 13.0})
            even.add(ok(ms));
        QCOMPARE(even.medianMs(), 13.5);
        QCOMPARE(even.minMs(), 13.0);
        QCOMPARE(even.maxMs(), 20.0);
        // With nothing added the median is 0.0, not a read past an empty list.
        QCOMPARE(ExchangeStats().medianMs(), 0.0);
    }
};

// This main creates no application object, so a test added here cannot count on an event loop. The
// .moc include below is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_APPLESS_MAIN(tst_cli_exchange)
#include "tst_cli_exchange.moc"
