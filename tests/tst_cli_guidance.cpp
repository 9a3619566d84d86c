/*
 * Checks the advice co2ctl prints around its work: hints, near command names, notes on the port,
 * the scan's progress and what a scan may save. Each rule is a function called with plain facts,
 * so situations such as a silent gateway or a stopped scan are written as table rows. For the
 * hints, words become Outcomes, a ReplyTally gathers them, and nextStepHint picks one piece of
 * advice from the whole tally. Functions that may have nothing to say return an empty optional,
 * and the tests check that silence as strictly as the wording.
 */
#include "commands/module_search.h"
#include "commands/scan_save.h"
#include "diagnosis/doctor_checks.h"
#include "output/hints.h"
#include "output/parameter_text.h"

#include <QTest>

using namespace commands;
using namespace exchange;
using namespace output;
using namespace diagnosis;

namespace {

// Turns a row's word into an Outcome. It shares its name with the function that judges replies,
// and the argument types keep the two apart. A word it does not know ends in the last branch as
// Disconnected, so a new kind needs a branch of its own.
Outcome outcomeOf(const char *kind)
{
    using Kind = modbus::ExchangeError::Kind;
    // As a QByteArray the word is compared by content; == on the bare pointers would compare
    // addresses. The 18 passed to mid below is the length of "gateway exception ", so "gateway
    // exception 11" yields code 11.
    const QByteArray k(kind);
    Outcome o;
    if (k == "good")
        o.values = {1};
    else if (k == "timeout")
        o.error = modbus::ExchangeError{Kind::Timeout, 0};
    else if (k == "crc")
        o.error = modbus::ExchangeError{Kind::Crc, 0};
    else if (k == "malformed")
        o.error = modbus::ExchangeError{Kind::Malformed, 0};
    else if (k == "exception")
        o.error = modbus::ExchangeError{Kind::Exception, 2};
    else if (k.startsWith("gateway exception "))
        o.error = modbus::ExchangeError{Kind::Exception, k.mid(18).toInt()};
    else
        o.error = modbus::ExchangeError{Kind::Disconnected, 0};
    return o;
}

// The rate may be 0, for a port where the far end sets it.
FoundModule found(const QString &port, int baud, int station)
{
    return FoundModule{PortTarget{port, port, {}}, baud, station, QStringLiteral("read")};
}

} // namespace

// The rules behind what co2ctl tells a new installer besides its errors: the next step after
// a failure, the nearest command to a slip, the port fallen back to, what scan --save writes,
// the progress line, the signed offset.
class tst_cli_guidance : public QObject
{
    Q_OBJECT

private slots:
    void nextStep_data()
    {
        QTest::addColumn<QStringList>("outcomes");
        QTest::addColumn<bool>("address");
        QTest::addColumn<QString>("hint"); // empty: none
        QTest::addColumn<bool>("gateway"); // the port is a Modbus TCP gateway
        // Rows compare only the end of a hint, so these two commands stand for the whole advice
        // wherever the lead-in does not matter.
        const QString scan = QStringLiteral("co2ctl scan --ports COM5 --stations 1-247");
        const QString doctor = QStringLiteral("co2ctl doctor -p COM5");
        // Pure silence suggests a wrong station or rate, so the advice is to search. Garbled
        // replies show that something is there, and doctor is named instead.
        QTest::newRow("silence") << QStringList{"timeout", "timeout"} << false << scan << false;
        QTest::newRow("bad CRCs") << QStringList{"crc"} << false << doctor << false;
        QTest::newRow("an echo, malformed") << QStringList{"malformed"} << false << doctor << false;
        // One garbled reply outweighs any silence in the tally.
        QTest::newRow("garbled over silent")
            << QStringList{"timeout", "crc"} << false << doctor << false;
        // The same bad CRC that leads to doctor for a register read means something else here:
        // every module on the bus answers an address request, and their answers collide.
        QTest::newRow("garbled address answer") << QStringList{"crc"} << true
                                                << "several modules answer at once; --stations "
                                                   "finds each: "
                                                       + scan
                                                << false;
        QTest::newRow("silent address request") << QStringList{"timeout"} << true << scan << false;
        // A single good reply shows that the line works, so the failures beside it bring no hint.
        QTest::newRow("one good reply")
            << QStringList{"timeout", "good"} << false << QString() << false;
        // Exception 2 comes from the module itself and proves it reachable, unlike the gateway's
        // 10 and 11.
        QTest::newRow("an exception answers")
            << QStringList{"exception"} << false << QString() << false;
        QTest::newRow("the port failed")
            << QStringList{"disconnected"} << false << QString() << false;
        // A gateway's exceptions 10 and 11 say that no module answered: no answer at all.
        QTest::newRow("a gateway heard nothing")
            << QStringList{"gateway exception 11"} << false
            << "is as silent as a missing module; to find the stations behind it: " + scan << false;
        // Exception 10 differs from 11 in its cause, the gateway's own settings, so the text names
        // those before the same scan command.
        QTest::newRow("a gateway with no path")
            << QStringList{"gateway exception 10"} << false
            << "which units it passes on is set in the gateway); to find the stations behind "
               "it: "
                   + scan
            << false;
        // Through a gateway a collision does not show as a bad CRC: the gateway hears nothing
        // usable and reports exception 11, so the hint has to explain the collision in words.
        QTest::newRow("the address request through a gateway")
            << QStringList{"gateway exception 11"} << true
            << "answered only on a bus of one module (several answer at once, their answers "
               "collide, and the gateway hears none); --stations finds each: "
                   + scan
            << false;
        QTest::newRow("the address request, no path")
            << QStringList{"gateway exception 10"} << true
            << "routes no unit 250, where the address request goes, to its bus; --stations "
               "finds the modules behind it: "
                   + scan
            << false;
        // As with plain timeouts, one good reply cancels the hint.
        QTest::newRow("a gateway's exception and a good reply")
            << QStringList{"gateway exception 11", "good"} << false << QString() << false;
        // The gateway flag matters here because silence does not reveal a gateway, whereas
        // exceptions 10 and 11 do; the rows above with those codes leave it false.
        QTest::newRow("a silent gateway")
            << QStringList{"timeout"} << false
            << "(set its response time-out below --timeout) or a station that does not answer; "
               "to find the stations behind it: "
                   + scan
            << true;
        // An exception 11 says more than a timeout, so its text wins, the same one as without the
        // flag.
        QTest::newRow("a gateway's exception over silence")
            << QStringList{"timeout", "gateway exception 11"} << false
            << "is as silent as a missing module; to find the stations behind it: " + scan << true;
        // An empty tally holds no failure, so there is nothing to advise.
        QTest::newRow("nothing asked") << QStringList{} << false << QString() << false;
    }
    void nextStep()
    {
        QFETCH(QStringList, outcomes);
        QFETCH(bool, address);
        QFETCH(QString, hint);
        QFETCH(bool, gateway);
        // The hint depends on all outcomes together, so the whole row is tallied before the one
        // call.
        ReplyTally tally;
        for (const QString &o : outcomes)
            tally.add(outcomeOf(o.toLatin1().constData()));
        const auto said = nextStepHint(tally, address ? AskedFor::Address : AskedFor::Registers,
                                       QStringLiteral("COM5"), gateway);
        // Checked first, so that a hint where none is due fails as surely as a missing one.
        QCOMPARE(said.has_value(), !hint.isEmpty());
        if (said) {
            QVERIFY2(said->startsWith(QLatin1String("hint: ")), qPrintable(*said));
            // endsWith rather than equality: the rows give the tail, from the telling words to the
            // command to type.
            QVERIFY2(said->endsWith(hint), qPrintable(*said));
        }
    }

    // A port that did not open points to doctor, the port written as a shell word.
    void openFailure()
    {
        // The blank in the path would split it into two arguments, so the command is only fit to
        // paste with the quotes.
        QVERIFY(openFailureHint(QStringLiteral("/dev/serial/by-id/usb a"))
                    .endsWith(QLatin1String("co2ctl doctor -p '/dev/serial/by-id/usb a'")));
    }

    void nearestCommand_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("nearest");
        // Two neighbouring letters changed places, which still has to count as a near miss.
        QTest::newRow("a swap") << "raed"
                                << "read";
        QTest::newRow("a letter off") << "scen"
                                      << "scan";
        QTest::newRow("a letter missing") << "adress"
                                          << "address";
        // The beginning of a name is enough, though "doc" is three letters short of "doctor".
        QTest::newRow("begun") << "doc"
                               << "doctor";
        QTest::newRow("capitals") << "PORTS"
                                  << "ports";
        QTest::newRow("plural") << "params"
                                << "param";
        // Longer words with no near name get no suggestion, rather than the least distant one.
        QTest::newRow("far from all") << "calibrate"
                                      << "";
        // One letter is too little to go on.
        QTest::newRow("one letter") << "x"
                                    << "";
    }
    void nearestCommand()
    {
        QFETCH(QString, typed);
        QFETCH(QString, nearest);
        const QStringList names{"scan", "read", "param", "address", "survey", "ports", "doctor"};
        // No match becomes an empty string, and a null QString compares equal to the "" in the
        // table.
        QCOMPARE(nearestName(typed, names).value_or(QString()), nearest);
    }

    // After a serial port that did not open: on Windows, where it shows its adapters, or
    // doctor; on Linux nothing, its reasons say what to do.
    void serialOpenHints()
    {
        // The system is passed as an argument, so the answers for both can be tested on either
        // one.
        const auto windows = ports::PortSystem::Windows;
        QVERIFY(serialOpenHint(QStringLiteral("COM5"), true, windows)
                    .value_or(QString())
                    .contains(QLatin1String("Device Manager lists it under Ports (COM & LPT)")));
        QCOMPARE(serialOpenHint(QStringLiteral("COM5"), false, windows).value_or(QString()),
                 QStringLiteral("hint: doctor checks the port step by step and says what to do: "
                                "co2ctl doctor -p COM5"));
        // The same port and flag as in the first case, so only the system accounts for the missing
        // hint.
        QCOMPARE(serialOpenHint(QStringLiteral("COM5"), true, ports::PortSystem::Linux),
                 std::nullopt);
    }

    void fallbackPort()
    {
        QCOMPARE(fallbackPortNote(false, 0, QStringLiteral("COM1"), 9600),
                 QStringLiteral("(no -p and no comm.set: COM1 at 9600)"));
        // 17 is treated like 0 above: neither gives a usable port from comm.set, so COM1 is used
        // and the note says why.
        QCOMPARE(fallbackPortNote(false, 17, QStringLiteral("COM1"), 19200),
                 QStringLiteral("(no -p and no comm.set: COM1 at 19200)"));
        // No note where the port used is the very one given by number, nor below where the first
        // argument is true.
        QCOMPARE(fallbackPortNote(false, 4, QStringLiteral("COM4"), 9600), std::nullopt);
        QCOMPARE(fallbackPortNote(true, 0, QStringLiteral("COM2"), 9600), std::nullopt);
    }

    void scanSave_data()
    {
        QTest::addColumn<QList<FoundModule>>("modules");
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<int>("port"); // 0: nothing written
        QTest::addColumn<int>("baud");
        QTest::addColumn<QString>("why");
        QTest::newRow("one module")
            << QList{found("COM5", 19200, 3)} << false << 5 << 19200 << QString();
        // Several stations are no obstacle, because what is saved is one port and one rate, the
        // same for all three.
        QTest::newRow("a bus on one port at one rate")
            << QList{found("COM5", 9600, 2), found("COM5", 9600, 5), found("COM5", 9600, 9)}
            << false << 5 << 9600 << QString();
        QTest::newRow("COM16") << QList{found("COM16", 4800, 1)} << false << 16 << 4800
                               << QString();
        // The module was found at rate 0, which is no rate to save, so the 19200 passed to
        // commSetOfScan is kept.
        QTest::newRow("the far end's rate: the rate so far kept")
            << QList{found("COM7", 0, 1)} << false << 7 << 19200 << QString();
        QTest::newRow("none") << QList<FoundModule>{} << false << 0 << 0 << "no module was found";
        // Even with a single clear find, a stopped scan saves nothing: another module might have
        // answered in the part not reached.
        QTest::newRow("stopped") << QList{found("COM5", 9600, 1)} << true << 0 << 0
                                 << "the scan was stopped before its end";
        QTest::newRow("two ports") << QList{found("COM5", 9600, 1), found("COM6", 9600, 1)} << false
                                   << 0 << 0 << "modules answered on 2 ports (COM5, COM6)";
        QTest::newRow("two rates") << QList{found("COM5", 9600, 1), found("COM5", 19200, 1)}
                                   << false << 0 << 0 << "at 2 rates (9600, 19200)";
        // The refusal offers a way on: a link named COM4 in the directory passed to commSetOfScan
        // gives the device the number it lacks.
        QTest::newRow("a device path")
            << QList{found("/dev/serial/by-id/usb-FTDI-if00-port0", 9600, 1)} << false << 0 << 0
            << "comm.set names a port by its COM number, and /dev/serial/by-id/usb-FTDI-if00-port0 "
               "has none: link it as one (ln -s /dev/serial/by-id/usb-FTDI-if00-port0 "
               "/opt/co2tool/COM4), then scan --ports COM4 --save";
    }
    void scanSave()
    {
        QFETCH(QList<FoundModule>, modules);
        QFETCH(bool, stopped);
        QFETCH(int, port);
        QFETCH(int, baud);
        QFETCH(QString, why);
        const auto choice = commSetOfScan(modules, stopped, QStringLiteral("/opt/co2tool"), 19200);
        // Port 0 marks the rows that must be refused. The variant then holds the reason as a
        // QString, and otherwise a ScanSave.
        if (port == 0) {
            QVERIFY(std::holds_alternative<QString>(choice));
            QVERIFY2(std::get<QString>(choice).contains(why),
                     qPrintable(std::get<QString>(choice)));
        } else {
            QVERIFY(std::holds_alternative<ScanSave>(choice));
            // The outer brackets keep the comma inside the braces from splitting the macro's
            // arguments.
            QCOMPARE(std::get<ScanSave>(choice).settings,
                     (ports::CommSettings{qint16(port), qint16(baud)}));
            // The rows that save all use ports with a COM number of their own, so none needs a
            // mapped one.
            QCOMPARE(std::get<ScanSave>(choice).mappedPort, 0);
        }
    }

    void progressLine()
    {
        QCOMPARE(searchProgressText(QStringLiteral("COM5"), 9600, 37, 247, 2),
                 QStringLiteral("scan: COM5 at 9600, station 37 of 247, 2 found"));
        // With a station total of 0 the station part drops out, instead of reading "station 0 of
        // 0".
        QCOMPARE(searchProgressText(QStringLiteral("COM5"), 19200, 0, 0, 0),
                 QStringLiteral("scan: COM5 at 19200, 0 found"));
        // Rate 0 leaves out "at ...", as there is no rate to name.
        QCOMPARE(searchProgressText(QStringLiteral("COM7"), 0, 3, 15, 1),
                 QStringLiteral("scan: COM7, station 3 of 15, 1 found"));
    }

    void parameterValues_data()
    {
        QTest::addColumn<module::Parameter>("parameter");
        QTest::addColumn<int>("raw");
        QTest::addColumn<QString>("value");
        using P = module::Parameter;
        // Offsets are read as two's complement: 65516 - 65536 = -20.
        QTest::newRow("offset -20") << P::Offset << 65516 << "-20";
        QTest::newRow("offset -1") << P::Offset << 65535 << "-1";
        // 32768 is the first raw value with the sign bit set and so the lowest offset; 32767 in
        // the next row is the highest.
        QTest::newRow("offset lowest") << P::Offset << 32768 << "-32768";
        QTest::newRow("offset highest") << P::Offset << 32767 << "32767";
        QTest::newRow("offset 0") << P::Offset << 0 << "0";
        // The raw value of offset -20 again: the sign belongs to the parameter, not to the
        // register.
        QTest::newRow("alarm stays unsigned") << P::Alarm << 65516 << "65516";
        // 10250 / 10000, shown with all four decimals.
        QTest::newRow("coefficient") << P::Coefficient << 10250 << "1.0250";
    }
    void parameterValues()
    {
        QFETCH(module::Parameter, parameter);
        QFETCH(int, raw);
        QFETCH(QString, value);
        QCOMPARE(parameterValueText(parameter, quint16(raw)), value);
    }

    // ports, doctor and a refused open name holders alike: the processes, then a lock file's
    // writer that is not one of them.
    void holdersNamed()
    {
        // One HolderFacts is built up step by step, so each comparison rests on the fields set
        // before it.
        HolderFacts f;
        f.device = QStringLiteral("/dev/ttyUSB0");
        QCOMPARE(heldBy(f), QStringList{});
        f.holders = {{812, QStringLiteral("minicom")}};
        f.lock.access = ports::PortAccess::InUse;
        // The lock file names the same process, 812, that is already among the holders, so it must
        // be listed once and not twice.
        f.lock.holderPid = 812;
        f.lock.holderName = QStringLiteral("minicom");
        f.lock.lockFile = QStringLiteral("/var/lock/LCK..ttyUSB0");
        QCOMPARE(heldBy(f), QStringList{"minicom (process 812)"});
        // Now the lock's writer is a different process. It gets an entry of its own after the
        // holders, with the lock file named to show where the claim comes from.
        f.lock.holderPid = 900;
        f.lock.holderName = QStringLiteral("co2tool");
        QCOMPARE(heldBy(f),
                 (QStringList{"minicom (process 812)", "co2tool (process 900, its lock file "
                                                       "/var/lock/LCK..ttyUSB0)"}));
    }
};

// Creates a QCoreApplication but no GUI, so the tests run without a display.
QTEST_GUILESS_MAIN(tst_cli_guidance)
#include "tst_cli_guidance.moc"
