#include "cli_messages.h"
#include "exchange.h"
#include "exchange_stats.h"
#include "modbus_line.h"
#include "module_client.h"
#include "parameter_value.h"

#include "modbus/frame.h"

#include <QTest>

Q_DECLARE_METATYPE(Request)
Q_DECLARE_METATYPE(ReplyFacts)

namespace {

using Kind = record::ReadError::Kind;
using IE = QModbusDevice::IntermediateError;

ReplyFacts facts(QModbusDevice::Error error, const char *dataHex = "", QList<IE> intermediate = {})
{
    ReplyFacts f;
    f.error = error;
    f.pduData = QByteArray::fromHex(dataHex);
    f.intermediate = intermediate;
    return f;
}

ReplyFacts exception(int code)
{
    ReplyFacts f = facts(QModbusDevice::ProtocolError);
    f.exception = true;
    f.exceptionCode = code;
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
    return QStringLiteral("ok ") + values.join(u',');
}

} // namespace

// What an exchange comes to, from what Qt Serial Bus's client reports; how co2ctl says it;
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
        const Request write = Request::write(1, 0x0A04, 9500);
        const Request address = Request::addressRequest();
        using D = QModbusDevice;
        QTest::newRow("read: four registers")
            << read4 << facts(D::NoError, "08019A09C4177000 64") << "ok 410,2500,6000,100";
        QTest::newRow("read: fewer registers than asked")
            << read4 << facts(D::NoError, "04019A09C4") << "malformed";
        QTest::newRow("read: a byte count that lies")
            << read4 << facts(D::NoError, "0A019A09C417700064") << "malformed";
        QTest::newRow("read: silence") << read4 << facts(D::TimeoutError) << "timeout";
        QTest::newRow("read: a bad CRC, then silence")
            << read4 << facts(D::TimeoutError, "", {IE::ResponseCrcError}) << "crc";
        QTest::newRow("read: another station")
            << read4 << facts(D::TimeoutError, "", {IE::ResponseRequestMismatch}) << "malformed";
        QTest::newRow("read: the last try tells")
            << read4
            << facts(D::TimeoutError, "", {IE::ResponseRequestMismatch, IE::ResponseCrcError})
            << "crc";
        QTest::newRow("read: exception 2") << read4 << exception(2) << "exception 2";
        QTest::newRow("read: a reply Qt finds invalid")
            << read4 << facts(D::InvalidResponseError) << "malformed";
        QTest::newRow("read: the port went")
            << read4 << facts(D::ReplyAbortedError) << "disconnected";
        QTest::newRow("read: cannot write") << read4 << facts(D::WriteError) << "disconnected";
        QTest::newRow("write: the echo") << write << facts(D::NoError, "0A04251C") << "ok ";
        QTest::newRow("write: an echo of another value")
            << write << facts(D::NoError, "0A042710") << "malformed";
        QTest::newRow("write: an echo to another register")
            << write << facts(D::NoError, "0A05251C") << "malformed";
        QTest::newRow("write: exception 3") << write << exception(3) << "exception 3";
        QTest::newRow("address: station 5") << address << facts(D::NoError, "0105") << "ok 5";
        QTest::newRow("address: station 0 as it comes")
            << address << facts(D::NoError, "0100") << "ok 0";
        QTest::newRow("address: collided answers")
            << address << facts(D::TimeoutError, "", {IE::ResponseCrcError}) << "crc";
        QTest::newRow("address: too short") << address << facts(D::NoError, "01") << "malformed";
    }
    void outcomes()
    {
        QFETCH(Request, request);
        QFETCH(ReplyFacts, facts);
        QFETCH(QString, outcome);
        QCOMPARE(summary(outcomeOf(request, facts)), outcome);
    }

    // The request the client sends for the address is the module's, byte for byte.
    void addressRequestOnTheWire()
    {
        const QModbusRequest pdu = ModuleClient::addressRequest();
        QByteArray adu;
        adu.append(char(ModuleClient::addressServer()));
        adu.append(char(pdu.functionCode()));
        adu.append(pdu.data());
        const auto &expected = module::kAddressRequest;
        QCOMPARE(modbus::withCrc(adu),
                 QByteArray(reinterpret_cast<const char *>(expected.data()), expected.size()));
    }

    void failureTexts_data()
    {
        QTest::addColumn<ReplyFacts>("facts");
        QTest::addColumn<QString>("text");
        using D = QModbusDevice;
        QTest::newRow("timeout") << facts(D::TimeoutError) << "no reply within 300 ms";
        QTest::newRow("crc") << facts(D::TimeoutError, "", {IE::ResponseCrcError})
                             << "a reply with a wrong CRC";
        QTest::newRow("named exception")
            << exception(2) << "the module answered exception 2 (illegal data address)";
        QTest::newRow("other exception") << exception(99) << "the module answered exception 99";
        QTest::newRow("malformed") << facts(D::TimeoutError, "", {IE::ResponseRequestMismatch})
                                   << "a reply of the wrong station, function or length";
        QTest::newRow("short read") << facts(D::NoError, "0201F4")
                                    << "a reply with 2 bytes of registers where 8 were asked for";
    }
    void failureTexts()
    {
        QFETCH(ReplyFacts, facts);
        QFETCH(QString, text);
        QCOMPARE(failureText(outcomeOf(Request::read(1, 0, 4), facts), 300), text);
    }

    void portFailureText()
    {
        ReplyFacts f = facts(QModbusDevice::ReplyAbortedError);
        Outcome o = outcomeOf(Request::read(1, 0, 4), f);
        o.detail = QStringLiteral("Resource error.");
        QVERIFY(o.portFailed());
        QCOMPARE(failureText(o, 300), QStringLiteral("the port failed: Resource error."));
    }

    // Why a port did not open, in words that say what to do.
    void openFailures()
    {
        const QString qt = QStringLiteral("Qt's words");
        QCOMPARE(openFailureText(false, false, QSerialPort::DeviceNotFoundError, qt),
                 QStringLiteral("no such device"));
        QCOMPARE(openFailureText(true, false, QSerialPort::PermissionError, qt),
                 QStringLiteral("permission denied (is the user in the dialout group?)"));
        QCOMPARE(openFailureText(true, true, QSerialPort::PermissionError, qt),
                 QStringLiteral("in use by another program (Qt's words)"));
        QCOMPARE(openFailureText(true, true, QSerialPort::ResourceError, qt), qt);
    }

    // What param set writes, or refuses before anything goes out: the window's rules and
    // co2ctl's own (the coefficient's lower bound, one station).
    void parameterValues_data()
    {
        using P = module::Parameter;
        QTest::addColumn<module::Parameter>("parameter");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("registerValue"); // -1: refused
        QTest::addColumn<QString>("refusal");

        QTest::newRow("coefficient 1") << P::Coefficient << "1.0000" << 10000 << "";
        QTest::newRow("coefficient 5, the top") << P::Coefficient << "5" << 50000 << "";
        QTest::newRow("coefficient 0.2, the bottom") << P::Coefficient << "0.2" << 2000 << "";
        QTest::newRow("coefficient above 5")
            << P::Coefficient << "5.0001" << -1 << "coefficient: 5.0001 is above 5.0000";
        QTest::newRow("coefficient below 0.2, which the window sends")
            << P::Coefficient << "0.1" << -1
            << "coefficient: 0.1 is below 0.2000, the lowest the module is made for";
        QTest::newRow("coefficient just below 0.2, rounding to 2000")
            << P::Coefficient << "0.19999" << -1 << "is below 0.2000";
        QTest::newRow("coefficient negative") << P::Coefficient << "-1" << -1 << "is below 0.2000";
        QTest::newRow("offset negative: two's complement") << P::Offset << "-5" << 65531 << "";
        QTest::newRow("offset halves to even") << P::Offset << "2.5" << 2 << "";
        QTest::newRow("offset rounding to 65536")
            << P::Offset << "-0.3" << -1 << "offset: -0.3 gives a register value outside";
        QTest::newRow("alarm 65535") << P::Alarm << "65535" << 65535 << "";
        QTest::newRow("alarm -65535") << P::Alarm << "-65535" << 1 << "";
        QTest::newRow("alarm 65536")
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
            QCOMPARE(std::get<quint16>(checked), quint16(registerValue));
            return;
        }
        const QString said
            = refusalText(std::get<ParameterValueRefusal>(checked),
                          QString::fromLatin1(module::registerOf(parameter).name), text);
        QVERIFY2(said.contains(refusal), qPrintable(said));
    }

    void stats()
    {
        ExchangeStats s;
        const auto ok = [](double ms) {
            Outcome o;
            o.elapsedMs = ms;
            return o;
        };
        s.add(ok(13.4));
        s.add(outcomeOf(Request::read(1, 0, 4), facts(QModbusDevice::TimeoutError)));
        s.add(ok(15.0));
        s.add(outcomeOf(Request::read(1, 0, 4), exception(2)));
        s.add(ok(13.1));
        s.add(outcomeOf(Request::read(1, 0, 4), facts(QModbusDevice::TimeoutError)));
        QCOMPARE(s.text(), QStringLiteral("6 requests, 3 good, 2 timeout, 1 exception 2; exchange "
                                          "time min 13.1 ms, median 13.4 ms, max 15.0 ms"));
        ExchangeStats silent;
        silent.add(outcomeOf(Request::read(1, 0, 4), facts(QModbusDevice::TimeoutError)));
        QCOMPARE(silent.text(), QStringLiteral("1 request, 0 good, 1 timeout"));

        // An unplug: the exchange under way fails, the rounds while the port is away are missed
        // without a request.
        ExchangeStats away;
        away.add(ok(13.0));
        away.add(outcomeOf(Request::read(1, 0, 4), facts(QModbusDevice::ReplyAbortedError)));
        away.addMissed();
        away.addMissed();
        away.add(ok(14.0));
        QCOMPARE(away.text(), QStringLiteral("3 requests, 2 good, 1 disconnected, 2 rounds missed "
                                             "while the port was away; exchange time min 13.0 ms, "
                                             "median 13.5 ms, max 14.0 ms"));
        QCOMPARE(away.missed(), 2);

        // The median of an even count is the mean of the middle two, to a tenth of a ms.
        ExchangeStats even;
        for (const double ms : {20.0, 13.04, 14.0, 13.0})
            even.add(ok(ms));
        QCOMPARE(even.medianMs(), 13.5);
        QCOMPARE(even.minMs(), 13.0);
        QCOMPARE(even.maxMs(), 20.0);
        QCOMPARE(ExchangeStats().medianMs(), 0.0);
    }
};

QTEST_APPLESS_MAIN(tst_cli_exchange)
#include "tst_cli_exchange.moc"
