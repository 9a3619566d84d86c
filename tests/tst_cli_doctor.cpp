/*
 * Tests how doctor judges a serial port or gateway, in two stages: gatherers read facts from a
 * root folder passed to them, and check functions turn facts into a line with a check name, a
 * result and a detail text. Most table tests fill in the facts by hand and call just the check
 * function; those for device holders, brltty and the latency timer build a scratch folder first
 * and run the gatherer on it. Results are compared exactly, but the detail mostly by a part of its
 * text. Each scratch folder belongs to one test run, so no state passes between cases.
 */
#include "diagnosis/doctor_checks.h"
#include "diagnosis/system_facts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

using namespace diagnosis;

namespace {

// A scratch folder standing in for /, /sys or /proc.
struct Scratch
{
    // QTemporaryDir deletes the folder and its content when the Scratch goes out of scope, so the
    // object must live as long as anything still reads from root().
    QTemporaryDir dir;

    QString root() const { return dir.path(); }
    // Paths are relative to the scratch root, and missing parent folders are made on the way. It
    // gives false when the file can't be opened or fully written, so callers wrap it in QVERIFY
    // and a broken setup is not mistaken for a wrong check. Without content it makes an empty
    // file, since 0 bytes written equals size 0.
    bool file(const QString &path, const QByteArray &content = {}) const
    {
        const QString full = dir.filePath(path);
        QDir().mkpath(QFileInfo(full).absolutePath());
        QFile f(full);
        // The QFile closes on return and so flushes its buffer; the content is on disk before a
        // gatherer reads it.
        return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
    }
    // The target is stored as it is and need not exist. That lets a link point to /dev/ttyUSB0 or
    // socket:[81] on a machine that has neither. Target comes first, path second, as in
    // QFile::link.
    bool link(const QString &target, const QString &path) const
    {
        const QString full = dir.filePath(path);
        QDir().mkpath(QFileInfo(full).absolutePath());
        return QFile::link(target, full);
    }
    // A process of the scratch /proc: its program's name and its open files.
    bool process(qint64 pid, const QByteArray &comm, const QMap<int, QString> &fds) const
    {
        // This copies the layout of Linux's /proc: a folder named by the process number, the name
        // in comm with a line end after it, and one link per open file in fd, named by the file's
        // number.
        const QString at = QString::number(pid);
        if (!file(at + "/comm", comm + '\n'))
            return false;
        // The folder is made even for an empty map, so a process without open files differs from
        // one whose fd folder is gone.
        QDir().mkpath(dir.filePath(at + "/fd"));
        for (auto fd = fds.begin(); fd != fds.end(); ++fd) {
            if (!link(fd.value(), at + "/fd/" + QString::number(fd.key())))
                return false;
        }
        return true;
    }
};

// Builds the facts for one device and user, varying just what decides the case. error is an errno
// value, 0 when access is allowed. inGroup is what the system's group list says, inSession what
// the running login has; the two differ after a user was added and has not logged in again.
PermissionFacts permissionOf(int error, bool inGroup, bool inSession)
{
    PermissionFacts f;
    f.device = QStringLiteral("/dev/ttyUSB0");
    f.accessError = error;
    f.user = QStringLiteral("ann");
    f.group = QStringLiteral("dialout");
    f.owner = QStringLiteral("root");
    f.mode = QStringLiteral("crw-rw----");
    f.userInGroup = inGroup;
    f.sessionInGroup = inSession;
    return f;
}

// Two real rules and one in a comment. 0403:6001 appears in the comment alone, so a search that
// did not skip lines starting with # would wrongly find that adapter. The rules write their ids in
// lower case, the Device comments in capitals.
const char kBrlttyRules[] = "# Device: 10C4:EA60\n"
                            "ENV{PRODUCT}==\"10c4/ea60/*\", ENV{BRLTTY_BRAILLE_DRIVER}=\"sk\", "
                            "GOTO=\"brltty_usb_run\"\n"
                            "# Device: 1A86:7523\n"
                            "ENV{PRODUCT}==\"1a86/7523/*\", ENV{BRLTTY_BRAILLE_DRIVER}=\"bm\", "
                            "GOTO=\"brltty_usb_run\"\n"
                            "# ENV{PRODUCT}==\"403/6001/*\" a comment names no adapter\n";

} // namespace

// These let QTest::addColumn and QFETCH carry the types through QVariant. They stand outside the
// unnamed namespace because the macro specialises a Qt template and must be used at global scope.
// Columns of QList<Holder> and QList<RateAnswer> are covered by the declaration of their element.
Q_DECLARE_METATYPE(diagnosis::CheckResult)
Q_DECLARE_METATYPE(diagnosis::PermissionFacts)
Q_DECLARE_METATYPE(diagnosis::Holder)
Q_DECLARE_METATYPE(diagnosis::RateAnswer)
Q_DECLARE_METATYPE(diagnosis::WindowsLatencyFacts)
Q_DECLARE_METATYPE(ports::PortAccessReport)

// doctor's checks: each rule with the facts of its cases, and the facts gathered from scratch
// folders standing in for /, /sys and /proc (as root, the real ones would tell nothing of a
// refused permission or of other users' processes).
class tst_cli_doctor : public QObject
{
    Q_OBJECT

private slots:
    void permission_data()
    {
        QTest::addColumn<PermissionFacts>("facts");
        QTest::addColumn<CheckResult>("result");
        QTest::addColumn<QString>("says");
        QTest::newRow("may") << permissionOf(0, true, true) << CheckResult::Ok
                             << "ann may read and write /dev/ttyUSB0";
        // Root gets in without being in the group, so the result is Ok, but the text still says
        // that root is not needed.
        PermissionFacts root = permissionOf(0, false, false);
        root.root = true;
        QTest::newRow("root") << root << CheckResult::Ok << "co2ctl needs no root";
        // The group is taken from the device's facts and not fixed in the advice, so the command
        // names the group that owns this device.
        QTest::newRow("not in the group")
            << permissionOf(EACCES, false, false) << CheckResult::Problem
            << "ann may not open /dev/ttyUSB0 (crw-rw---- root:dialout) and is not in its group "
               "dialout: sudo usermod -aG dialout ann, then log out and in again";
        // Groups are given to a session at login. Someone already added would gain nothing from
        // running usermod again, so the advice is a new login alone.
        QTest::newRow("added, not logged in again")
            << permissionOf(EACCES, true, false) << CheckResult::Problem
            << "but this login began before that: log out and in again (or, for this shell "
               "alone: newgrp dialout)";
        // User and session both have the group, and access is still refused. Group advice would be
        // of no use, so the text turns to the device node, which is made anew when the adapter is
        // plugged in.
        QTest::newRow("in the group, the group may not")
            << permissionOf(EACCES, true, true) << CheckResult::Problem
            << "unplug the adapter and plug it in again";
        // The name holds a quote and a blank and would break the command if pasted as it is. In
        // single quotes, with the inner quote written as '\'' it stays one word.
        PermissionFacts odd = permissionOf(EACCES, false, false);
        odd.user = QStringLiteral("o'brien x");
        QTest::newRow("a user name a shell would split")
            << odd << CheckResult::Problem << "sudo usermod -aG dialout 'o'\\''brien x'";
        // EROFS has nothing to do with groups, so no usermod is suggested. The row stops at the
        // colon, as the system's own error text that follows is not compared.
        QTest::newRow("another error") << permissionOf(EROFS, false, false) << CheckResult::Problem
                                       << "/dev/ttyUSB0 may not be opened: ";
    }
    void permission()
    {
        QFETCH(PermissionFacts, facts);
        QFETCH(CheckResult, result);
        QFETCH(QString, says);
        const CheckLine l = permissionCheck(facts);
        QCOMPARE(l.check, QStringLiteral("permission"));
        QCOMPARE(l.result, result);
        QVERIFY2(l.detail.contains(says), qPrintable(l.detail));
    }

    // Who holds the device, from a scratch /proc: by its open files, but for the doctor itself
    // and, for a pseudo-terminal, the program that made it (it holds the master).
    void holdersFromProc()
    {
        Scratch proc;
        // Two open files, one of which is the device: the process must be found whichever number
        // the file has.
        QVERIFY(proc.process(100, "brltty", {{0, "/dev/null"}, {3, "/dev/ttyUSB0"}}));
        QVERIFY(proc.process(200, "picocom", {{3, "/dev/ttyUSB1"}, {4, "socket:[81]"}}));
        // This is the number passed as the doctor's own process below. It has ttyUSB0 open as well
        // and must not be reported as a holder.
        QVERIFY(proc.process(300, "co2ctl", {{5, "/dev/ttyUSB0"}}));
        // Opening /dev/ptmx gives the master end of a pseudo-terminal, and the link does not say
        // of which one. The tty-index in fdinfo does: 7 makes this process the maker of
        // /dev/pts/7, so its own open /dev/pts/7 does not count. The fdinfo file has the number of
        // the ptmx file, 5.
        QVERIFY(proc.process(400, "co2sim", {{5, "/dev/ptmx"}, {6, "/dev/pts/7"}}));
        QVERIFY(proc.file("400/fdinfo/5", "pos:\t0\nflags:\t02\ntty-index:\t7\n"));
        QVERIFY(proc.process(500, "minicom", {{3, "/dev/pts/7"}}));
        QVERIFY(proc.process(600, "xterm", {{5, "/dev/ptmx"}, {6, "/dev/pts/8"}}));
        QVERIFY(proc.file("600/fdinfo/5", "tty-index:\t8\n"));
        QVERIFY(proc.file("self/comm", "x\n"));   // not a process number
        QVERIFY(proc.file("700/comm", "gone\n")); // its files no longer there to see

        // Starting at -1 shows that the function sets the count itself; a 0 here would pass the
        // last comparison even if nothing wrote to it.
        int notSeen = -1;
        QCOMPARE(deviceHolders("/dev/ttyUSB0", proc.root(), 300, &notSeen),
                 (QList<Holder>{{100, "brltty"}}));
        QCOMPARE(deviceHolders("/dev/ttyUSB1", proc.root(), 300, &notSeen),
                 (QList<Holder>{{200, "picocom"}}));
        // Processes 400 and 500 both have /dev/pts/7 open. 400 made the terminal and is left out,
        // so 500 remains.
        QCOMPARE(deviceHolders("/dev/pts/7", proc.root(), 300, &notSeen),
                 (QList<Holder>{{500, "minicom"}}));
        // The maker of /dev/pts/8 is the sole process that has it open, so the terminal counts as
        // free.
        QCOMPARE(deviceHolders("/dev/pts/8", proc.root(), 300, &notSeen), QList<Holder>{});
        QCOMPARE(deviceHolders("/dev/ttyACM0", proc.root(), 300, &notSeen), QList<Holder>{});
        // Process 700 has no fd folder because it ended meanwhile. That is not the same as a
        // process this user may not look into, so it does not raise the count.
        QCOMPARE(notSeen, 0);
    }

    void holder_data()
    {
        QTest::addColumn<QList<Holder>>("holders");
        QTest::addColumn<ports::PortAccessReport>("lock");
        QTest::addColumn<int>("notSeen");
        QTest::addColumn<CheckResult>("result");
        QTest::addColumn<QString>("says");
        // A lock report that finds nothing, used where the open files alone decide the case.
        const ports::PortAccessReport free{ports::PortAccess::Ok, {}, 0, {}, {}};
        QTest::newRow("nobody") << QList<Holder>{} << free << 0 << CheckResult::Ok
                                << "no other process has /dev/ttyUSB0 open";
        // Three processes could not be looked into, so "no other process" would claim too much.
        // The result stays Ok and the text gives the limit.
        QTest::newRow("nobody that could be seen")
            << QList<Holder>{} << free << 3 << CheckResult::Ok
            << "(of those this user may look at: 3 processes of other users not seen)";
        QTest::newRow("brltty") << QList<Holder>{{812, "brltty"}} << free << 0
                                << CheckResult::Problem
                                << "brltty (process 812) has /dev/ttyUSB0 open: brltty takes the "
                                   "adapter for a braille display";
        // Two holders need "have" in place of "has". The advice for ModemManager comes even though
        // it is second in the list, so known programs are looked for among all holders.
        QTest::newRow("ModemManager") << QList<Holder>{{90, "picocom"}, {91, "ModemManager"}}
                                      << free << 0 << CheckResult::Problem
                                      << "picocom (process 90), ModemManager (process 91) have "
                                         "/dev/ttyUSB0 open: ModemManager probes";
        QTest::newRow("a program") << QList<Holder>{{90, "picocom"}} << free << 0
                                   << CheckResult::Problem << "close it, or end it: kill 90";
        // The lock file names a process that no open file revealed, so the text says where the
        // knowledge comes from.
        const ports::PortAccessReport locked{ports::PortAccess::InUse, "held", 4242, "co2tool",
                                             "/var/lock/LCK..ttyUSB0"};
        QTest::newRow("a lock file") << QList<Holder>{} << locked << 0 << CheckResult::Problem
                                     << "co2tool (process 4242, its lock file "
                                        "/var/lock/LCK..ttyUSB0) has /dev/ttyUSB0 open";
        // Process 4242 is known from its open file and from the lock. It is told once, and without
        // the lock file, as the open file already proves the claim.
        QTest::newRow("a lock file and its process")
            << QList<Holder>{{4242, "co2tool"}} << locked << 0 << CheckResult::Problem
            << "co2tool (process 4242) has /dev/ttyUSB0 open: close it, or end it: kill 4242";
        // Process number 0 means the lock names no process. There is nothing to end, so the advice
        // is about the file itself.
        const ports::PortAccessReport foreign{
            ports::PortAccess::InUse, "lock", 0, {}, "/var/lock/LCK..ttyUSB0"};
        QTest::newRow("another program's lock file")
            << QList<Holder>{} << foreign << 0 << CheckResult::Problem
            << "a lock file left by a program that has ended can go: sudo rm "
               "/var/lock/LCK..ttyUSB0";
    }
    void holder()
    {
        QFETCH(QList<Holder>, holders);
        QFETCH(ports::PortAccessReport, lock);
        QFETCH(int, notSeen);
        QFETCH(CheckResult, result);
        QFETCH(QString, says);
        const CheckLine l = holderCheck({QStringLiteral("/dev/ttyUSB0"), holders, notSeen, lock});
        QCOMPARE(l.result, result);
        QVERIFY2(l.detail.contains(says), qPrintable(l.detail));
    }

    // brltty and its udev rules under a scratch root, with the adapter of the port.
    void brltty_data()
    {
        // A plain entry is a file to create, "path->target" a link and "path=empty" a file without
        // content; brltty() takes these apart.
        QTest::addColumn<QStringList>("layout"); // what the scratch root holds
        QTest::addColumn<QString>("vidPid");
        QTest::addColumn<CheckResult>("result");
        QTest::addColumn<QString>("says");
        const QString rule = QStringLiteral("usr/lib/udev/rules.d/85-brltty.rules");
        // The rule file is there but the program is not, and the result is Ok: a rule left behind
        // has no brltty to start.
        QTest::newRow("not installed")
            << QStringList{rule} << "1a86:7523" << CheckResult::Ok << "brltty is not installed";
        QTest::newRow("installed, no rule") << QStringList{"usr/bin/brltty"} << "1a86:7523"
                                            << CheckResult::Ok << "without its udev rule";
        QTest::newRow("the rule names the adapter")
            << QStringList{"usr/bin/brltty", rule} << "1a86:7523" << CheckResult::Problem
            << "brltty's udev rule /usr/lib/udev/rules.d/85-brltty.rules names this adapter (USB "
               "1a86:7523)";
        // On systems that keep /bin and /lib apart from /usr both files are in other places, so
        // these are searched too.
        QTest::newRow("the rule in /lib, CP210x")
            << QStringList{"bin/brltty", "lib/udev/rules.d/85-brltty.rules"} << "10c4:ea60"
            << CheckResult::Problem << "sudo apt remove brltty";
        QTest::newRow("the rule names other adapters")
            << QStringList{"usr/bin/brltty", rule} << "0403:6001" << CheckResult::Ok
            << "does not name this adapter (USB 0403:6001)";
        // Without the adapter's id the rule can't be compared, so the result is a Warning between
        // Ok and Problem, and the text names the adapters the user should look for.
        QTest::newRow("adapter unknown")
            << QStringList{"usr/bin/brltty", rule} << "" << CheckResult::Warning
            << "which takes CH340 (1a86:7523) and CP210x";
        // In udev a file in /etc/udev/rules.d replaces one of the same name in
        // /usr/lib/udev/rules.d, and a link to /dev/null switches the rule off. The original rule
        // is still on disk, so finding it is not enough for a Problem.
        QTest::newRow("masked by a link to /dev/null")
            << QStringList{"usr/bin/brltty", rule, "etc/udev/rules.d/85-brltty.rules->/dev/null"}
            << "1a86:7523" << CheckResult::Ok
            << "its udev rule masked (/etc/udev/rules.d/85-brltty.rules)";
        QTest::newRow("masked by an empty file")
            << QStringList{"usr/bin/brltty", rule, "etc/udev/rules.d/85-brltty.rules=empty"}
            << "1a86:7523" << CheckResult::Ok << "masked";
    }
    void brltty()
    {
        QFETCH(QStringList, layout);
        QFETCH(QString, vidPid);
        QFETCH(CheckResult, result);
        QFETCH(QString, says);
        Scratch root;
        for (const QString &item : layout) {
            // The two marked forms must be tested first, as a masked rule's entry also holds a
            // path ending in .rules. "etc/udev/rules.d/85-brltty.rules->/dev/null" splits at the
            // arrow: the part after it is the target, the part before it the path.
            if (item.contains(QLatin1String("->")))
                QVERIFY(root.link(item.section("->", 1), item.section("->", 0, 0)));
            else if (item.endsWith(QLatin1String("=empty")))
                QVERIFY(root.file(item.section('=', 0, 0)));
            else
                QVERIFY(root.file(item, item.endsWith(".rules") ? kBrlttyRules : "#!/bin/sh\n"));
        }
        // The expected texts name /usr/lib/... and not the temporary folder, so the facts have to
        // carry paths as seen from the root they were given.
        const CheckLine l = brlttyCheck(brlttyFacts(root.root(), vidPid));
        QCOMPARE(l.check, QStringLiteral("brltty"));
        QCOMPARE(l.result, result);
        QVERIFY2(l.detail.contains(says), qPrintable(l.detail));
    }

    void udevRules_data()
    {
        QTest::addColumn<QString>("rules");
        QTest::addColumn<QString>("vidPid");
        QTest::addColumn<bool>("names");
        QTest::newRow("PRODUCT") << kBrlttyRules << "1a86:7523" << true;
        // Hex digits are compared without regard to case: the rules say 10c4/ea60, the caller asks
        // for 10C4:EA60.
        QTest::newRow("PRODUCT, capitals asked") << kBrlttyRules << "10C4:EA60" << true;
        QTest::newRow("in a comment only") << kBrlttyRules << "0403:6001" << false;
        // PRODUCT carries the ids without leading zeros, so 0403:6001 has to match 403/6001. A
        // plain text search for 0403 would miss it.
        QTest::newRow("leading zeros") << "ENV{PRODUCT}==\"403/6001/*\", GOTO=\"x\""
                                       << "0403:6001" << true;
        QTest::newRow("ATTRS") << "SUBSYSTEM==\"usb\", ATTRS{idVendor}==\"0403\", "
                                  "ATTRS{idProduct}==\"6001\", MODE=\"0666\""
                               << "0403:6001" << true;
        // A vendor alone may stand for many adapters, so this one counts as named just when vendor
        // and product are both there.
        QTest::newRow("ATTRS, vendor alone") << "ATTRS{idVendor}==\"0403\""
                                             << "0403:6001" << false;
        // An unknown adapter is named by no rule. An empty text must not match, though it is
        // contained in any string.
        QTest::newRow("no vid:pid") << kBrlttyRules << "" << false;
    }
    void udevRules()
    {
        QFETCH(QString, rules);
        QFETCH(QString, vidPid);
        QFETCH(bool, names);
        QCOMPARE(udevRulesName(rules, vidPid), names);
    }

    // The latency timer from a scratch /sys.
    void latency_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<CheckResult>("result");
        QTest::addColumn<QString>("says");
        // 16 ms is a Warning and not a Problem: the port works, just more slowly. The command
        // names the path under the real /sys, not the scratch folder, so that it can be pasted.
        QTest::newRow("FTDI at 16 ms")
            << "/dev/ttyUSB0" << CheckResult::Warning
            << "the FTDI latency timer of ttyUSB0 is 16 ms: the adapter holds what it receives "
               "up to that long, which adds to every exchange. For now: echo 1 | sudo tee "
               "/sys/bus/usb-serial/devices/ttyUSB0/latency_timer";
        QTest::newRow("FTDI at 1 ms")
            << "/dev/ttyUSB1" << CheckResult::Ok << "the latency timer of ttyUSB1 is 1 ms";
        // The adapter's folder exists but holds no latency_timer file, which is how a driver
        // without the timer is told from one that has it.
        QTest::newRow("CH340, no timer") << "/dev/ttyUSB2" << CheckResult::Ok
                                         << "ttyUSB2 has no latency timer (not an FTDI adapter)";
        // This device has no folder under usb-serial at all, so the text differs from the one for
        // a missing timer file.
        QTest::newRow("not USB serial")
            << "/dev/ttyACM0" << CheckResult::Ok << "not a USB serial adapter";
    }
    void latency()
    {
        QFETCH(QString, device);
        QFETCH(CheckResult, result);
        QFETCH(QString, says);
        Scratch sys;
        // The values end with a line break, as sysfs writes them, so the gatherer has to cope with
        // "16\n". The four cases share one tree, and the device name selects the folder.
        QVERIFY(sys.file("bus/usb-serial/devices/ttyUSB0/latency_timer", "16\n"));
        QVERIFY(sys.file("bus/usb-serial/devices/ttyUSB1/latency_timer", "1\n"));
        QVERIFY(sys.file("bus/usb-serial/devices/ttyUSB2/port_number", "0\n"));
        const CheckLine l = latencyCheck(latencyFacts(sys.root(), device));
        QCOMPARE(l.result, result);
        QVERIFY2(l.detail.contains(says), qPrintable(l.detail));
    }

    // The latency timer as Windows keeps it, for an FTDI adapter's COM port: the advice is
    // Device Manager's, not a file of /sys.
    void windowsLatency_data()
    {
        QTest::addColumn<WindowsLatencyFacts>("facts");
        QTest::addColumn<CheckResult>("result");
        QTest::addColumn<QString>("says");
        QTest::newRow("16 ms") << WindowsLatencyFacts{"COM5", true, 16} << CheckResult::Warning
                               << "the FTDI latency timer of COM5 is 16 ms: the adapter holds what "
                                  "it receives up to that long, which adds to every exchange. In "
                                  "Device Manager: COM5's Properties, Port Settings, Advanced, "
                                  "Latency Timer (msec) 1";
        QTest::newRow("1 ms") << WindowsLatencyFacts{"COM5", true, 1} << CheckResult::Ok
                              << "the latency timer of COM5 is 1 ms";
        // The timer has no value without FTDI's driver, and nullopt keeps that apart from a timer
        // of 0 ms.
        QTest::newRow("another driver") << WindowsLatencyFacts{"COM3", false, std::nullopt}
                                        << CheckResult::Ok
                                        << "COM3 is not on FTDI's driver: no latency timer";
    }
    void windowsLatency()
    {
        QFETCH(WindowsLatencyFacts, facts);
        QFETCH(CheckResult, result);
        QFETCH(QString, says);
        const CheckLine l = windowsLatencyCheck(facts);
        QCOMPARE(l.result, result);
        QVERIFY2(l.detail.contains(says), qPrintable(l.detail));
        // Applies to each row, so a Linux command can't slip into the advice for Windows.
        QVERIFY(!l.detail.contains(QLatin1String("/sys")));
    }

    void echo_data()
    {
        // These eight bytes must be the same as the request echo() passes to echoCheck, or the
        // echo rows would compare with something that was never sent.
        const QByteArray sent = QByteArray::fromHex("0003000000014411");
        QTest::addColumn<QByteArray>("received");
        QTest::addColumn<CheckResult>("result");
        QTest::addColumn<QString>("says");
        QTest::newRow("nothing") << QByteArray() << CheckResult::Ok << "the adapter does not echo";
        QTest::newRow("the request") << sent << CheckResult::Problem
                                     << "the adapter sent back the request it wrote (00 03 00 00 "
                                        "00 01 44 11 came back)";
        // The request is searched for anywhere in the answer and not just at its start: here one
        // stray byte comes first and nine bytes arrive in all.
        QTest::newRow("the request after noise")
            << QByteArray("\xff") + sent << CheckResult::Problem << "Switch the echo off";
        QTest::newRow("other bytes") << QByteArray::fromHex("00ff") << CheckResult::Warning
                                     << "2 bytes came back to a request no station answers";
        // Four of the eight bytes are no full echo, so they count as noise and give a Warning. The
        // echo advice needs the whole request to come back.
        QTest::newRow("half the request") << sent.left(4) << CheckResult::Warning << "noise";
    }
    void echo()
    {
        QFETCH(QByteArray, received);
        QFETCH(CheckResult, result);
        QFETCH(QString, says);
        const CheckLine l = echoCheck(QByteArray::fromHex("0003000000014411"), received);
        QCOMPARE(l.check, QStringLiteral("echo"));
        QCOMPARE(l.result, result);
        QVERIFY2(l.detail.contains(says), qPrintable(l.detail));
    }

    void module_data()
    {
        using K = RateAnswer::Kind;
        // An answer is the baud rate, its kind and the station, which is 0 where no station
        // answered. The answers stand in the order the rates were tried.
        QTest::addColumn<QList<RateAnswer>>("answers");
        QTest::addColumn<CheckResult>("result");
        QTest::addColumn<QString>("says");
        QTest::newRow("at the port's rate")
            << QList<RateAnswer>{{9600, K::Station, 3}} << CheckResult::Ok
            << "station 3 answers the address request at 9600 baud";
        // The module is there, just at another rate, so this is a Warning and the text gives the
        // option to use.
        QTest::newRow("at another rate")
            << QList<RateAnswer>{{9600, K::Silent, 0}, {19200, K::Station, 1}}
            << CheckResult::Warning << "at 19200 baud, not at 9600: use -b 19200";
        // Garbled bytes at 9600 show that something is on the line, so this weighs more than the
        // silence at 19200 and must not end as "no module answered".
        QTest::newRow("garbled") << QList<RateAnswer>{{9600, K::Garbled, 0}, {19200, K::Silent, 0}}
                                 << CheckResult::Warning
                                 << "something answered the address request at 9600 baud, but "
                                    "garbled";
        // The rates are listed as tried and not sorted, so 4800 comes after 19200.
        QTest::newRow("silent") << QList<RateAnswer>{{9600, K::Silent, 0},
                                                     {19200, K::Silent, 0},
                                                     {4800, K::Silent, 0},
                                                     {14400, K::Silent, 0}}
                                << CheckResult::Problem
                                << "no module answered the address request at 9600, 19200, 4800, "
                                   "14400 baud";
    }
    void module()
    {
        QFETCH(QList<RateAnswer>, answers);
        QFETCH(CheckResult, result);
        QFETCH(QString, says);
        // 9600 is the port's own rate in all rows. It decides whether a station's answer is Ok or
        // a Warning.
        const CheckLine l = moduleCheck(9600, answers);
        QCOMPARE(l.result, result);
        QVERIFY2(l.detail.contains(says), qPrintable(l.detail));
    }

    // Behind a Modbus TCP gateway the address request cannot judge a bus of several modules:
    // the stations that answer a read do.
    void gatewayModule_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("exception");
        QTest::addColumn<QList<int>>("answering");
        QTest::addColumn<CheckResult>("result");
        QTest::addColumn<QString>("says");
        // The text is used both as the input and as part of the expected detail, so the two stay
        // the same.
        const QString eleven
            = QStringLiteral("exception 11 (gateway target device failed to respond)");
        // The failed address request does not make a Problem here, as three stations answered a
        // read. Station numbers in a row are written as a range, 1-3; the next case shows a gap as
        // 2,7.
        QTest::newRow("a bus of three, the answers collided")
            << eleven << 11 << QList<int>{1, 2, 3} << CheckResult::Ok
            << "stations 1-3 answer a read (stations 1-15 read), so the bus is reached; the "
               "address request got exception 11 (gateway target device failed to respond): "
               "through a gateway it reaches every module of the bus at once";
        // Exception 0 means that no exception came at all; co2ctl gave up first, so the text of
        // the timeout is all there is.
        QTest::newRow("the gateway slower than co2ctl")
            << "no reply within 100 ms" << 0 << QList<int>{2, 7} << CheckResult::Ok
            << "stations 2,7 answer a read";
        // The exception number selects the explanation: 10 speaks of routing, 11 of a request that
        // reaches all modules at once.
        QTest::newRow("no path to unit 250")
            << "exception 10 (gateway path unavailable)" << 10 << QList<int>{4} << CheckResult::Ok
            << "station 4 answers a read (stations 1-15 read), so the bus is reached; the address "
               "request got exception 10 (gateway path unavailable): the gateway routes no unit "
               "250";
        QTest::newRow("a gateway that refuses the request")
            << "exception 1 (illegal function)" << 1 << QList<int>{1} << CheckResult::Ok
            << "does not pass the module's own address request on";
        // Without any station answering, the same exception 11 is now a Problem. The answering
        // list decides the result; the exception shapes the advice.
        QTest::newRow("nothing answers")
            << eleven << 11 << QList<int>{} << CheckResult::Problem
            << "no module answered the address request (" + eleven
                   + ") nor a read of stations 1-15: check the gateway's serial side";
        // Exception 10 changes the advice from the serial side to the routing of units.
        QTest::newRow("nothing answers, no path")
            << "exception 10 (gateway path unavailable)" << 10 << QList<int>{}
            << CheckResult::Problem << "check which units the gateway routes to its bus";
    }
    void gatewayModule()
    {
        QFETCH(QString, answer);
        QFETCH(int, exception);
        QFETCH(QList<int>, answering);
        QFETCH(CheckResult, result);
        QFETCH(QString, says);
        GatewayBusFacts facts;
        facts.port = QStringLiteral("tcp://192.0.2.7:502");
        facts.addressAnswer = answer;
        facts.addressException = exception;
        // The fifteen stations become "stations 1-15" in the expected texts, so this loop and
        // those texts have to change together.
        for (int s = 1; s <= 15; ++s)
            facts.read << s;
        facts.answering = answering;
        const CheckLine l = gatewayModuleCheck(facts);
        QCOMPARE(l.check, QStringLiteral("module"));
        QCOMPARE(l.result, result);
        QVERIFY2(l.detail.contains(says), qPrintable(l.detail));
        // A Problem must end with a command that can be copied, with the port from the facts put
        // in. endsWith makes sure that no full stop or further word follows it.
        if (result == CheckResult::Problem)
            QVERIFY2(l.detail.endsWith(
                         QLatin1String("co2ctl scan --ports tcp://192.0.2.7:502 --stations 1-247")),
                     qPrintable(l.detail));
    }

    void device()
    {
        // The values are given by position: name, path, whether the path is a link, the link's
        // target, whether the device is there, and so on. A field added in the middle of
        // DeviceFacts would shift them.
        DeviceFacts there{"COM5",
                          "/dev/ttyUSB0",
                          false,
                          {},
                          true,
                          "/dev/ttyUSB0",
                          "/dev/serial/by-id/usb-FTDI-if00-port0",
                          {},
                          false};
        CheckLine l = deviceCheck(there);
        QCOMPARE(l.result, CheckResult::Ok);
        QCOMPARE(l.detail, QStringLiteral("COM5 (/dev/ttyUSB0) is there, by id "
                                          "/dev/serial/by-id/usb-FTDI-if00-port0 (a name that "
                                          "stays when ttyUSB numbers change)"));
        DeviceFacts missing{"COM5", "/dev/ttyUSB0", false, {}, false, {}, {}, {}, false};
        l = deviceCheck(missing);
        QCOMPARE(l.result, CheckResult::Problem);
        QVERIFY2(l.detail.startsWith("COM5 (/dev/ttyUSB0) is not there: plug the adapter in"),
                 qPrintable(l.detail));
        // The link itself exists, but its target does not. The text names both, so that the user
        // can tell a stale link from an adapter that was pulled out.
        DeviceFacts dangling{"COM4", "/opt/co2/COM4", true, "/dev/pts/9", false, {}, {}, {}, false};
        l = deviceCheck(dangling);
        QVERIFY2(l.detail.startsWith("the COM4 link /opt/co2/COM4 leads to /dev/pts/9, which is "
                                     "not there"),
                 qPrintable(l.detail));
        // No device path belongs to this name. The reason set in the next line is placed word for
        // word in the middle of the message, so it starts in lower case and has no full stop.
        DeviceFacts unmapped{"COM8", {}, false, {}, false, {}, {}, {}, false};
        unmapped.unmapped = "its file /opt/co2/COM8: the file is empty";
        l = deviceCheck(unmapped);
        QCOMPARE(l.result, CheckResult::Problem);
        QCOMPARE(l.detail, QStringLiteral("COM8 stands for no device, its file /opt/co2/COM8: the "
                                          "file is empty; write an address into the file, or "
                                          "remove it and name the port with -p"));
    }

    // Plain names stay without quotes, so that the usual advice is easy to read. Anything with a
    // character the shell treats specially is put in single quotes, where even $( ) is not
    // expanded.
    void shellWords()
    {
        QCOMPARE(shellWord("dialout"), QStringLiteral("dialout"));
        QCOMPARE(shellWord("ann.lee-2"), QStringLiteral("ann.lee-2"));
        QCOMPARE(shellWord("a b"), QStringLiteral("'a b'"));
        QCOMPARE(shellWord("$(rm -rf ~)"), QStringLiteral("'$(rm -rf ~)'"));
        // Single quotes can't hold a single quote, so the word is closed, an escaped quote added
        // and the word opened again: 'it'\''s'.
        QCOMPARE(shellWord("it's"), QStringLiteral("'it'\\''s'"));
    }
};

// This creates a QCoreApplication but needs no display, so the tests also run on a machine without
// a screen. The .moc include has to stay after the class it belongs to.
QTEST_GUILESS_MAIN(tst_cli_doctor)
#include "tst_cli_doctor.moc"
