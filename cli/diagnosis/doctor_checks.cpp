/*
 * Turns facts about a serial port, its adapter and its bus into the lines of a diagnosis: a
 * check's name, its result, and a detail that says what to do. The checks probe nothing
 * themselves; they take a facts struct, or the bytes and answers of an exchange, and return one
 * CheckLine. Their tests return early, so the order of the tests decides which advice is given.
 * heldBy and adviceFor feed holderCheck, shellWord prepares values for the commands in the texts,
 * and udevRulesName looks for a USB id in the text of udev rules.
 */
#include "doctor_checks.h"

#include <QRegularExpression>

#include <cerrno>
#include <cstring>

namespace diagnosis {

namespace {

CheckLine line(const char *check, CheckResult result, const QString &detail)
{
    return {QLatin1String(check), result, detail};
}

QString hexBytes(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

// The advice for a program that is known to take serial ports.
QString adviceFor(const QString &program)
{
    if (program == QLatin1String("brltty"))
        return QStringLiteral("brltty takes the adapter for a braille display: without one, "
                              "sudo apt remove brltty (see the brltty check)");
    if (program == QLatin1String("ModemManager"))
        return QStringLiteral("ModemManager probes new serial devices for a modem and lets go "
                              "within a minute: wait, or without a modem, sudo systemctl stop "
                              "ModemManager (disable it to keep it so)");
    // PID is a placeholder that holderCheck replaces with the process number, since just the name
    // is known here. The two texts above do not contain it, so the replacement leaves them as they
    // are.
    return QStringLiteral("close it, or end it: kill %1").arg(QStringLiteral("PID"));
}

} // namespace

QString resultText(CheckResult result)
{
    // There is no default, so a compiler can warn when an enumerator is added and not handled
    // here. Skipped leaves the switch for the return below it.
    switch (result) {
    case CheckResult::Ok:
        return QStringLiteral("ok");
    case CheckResult::Warning:
        return QStringLiteral("warning");
    case CheckResult::Problem:
        return QStringLiteral("problem");
    case CheckResult::Skipped:
        break;
    }
    return QStringLiteral("skipped");
}

QStringList doctorColumns()
{
    return {QStringLiteral("check"), QStringLiteral("result"), QStringLiteral("detail")};
}

// Makes a value one word of a shell command that a user may paste. A word of the listed characters
// stays readable as it is; a space or a $ puts it into single quotes, where the shell expands
// nothing. An empty word does not match either and becomes '', so it does not vanish from the
// command.
QString shellWord(const QString &word)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_.,:/@%+=-]+$"));
    if (plain.match(word).hasMatch())
        return word;
    QString quoted = word;
    // A single quote cannot stand inside single quotes, so each one closes them, adds an escaped
    // quote and opens them again: it's becomes 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

CheckLine skipped(const QString &check, const QString &why)
{
    return {check, CheckResult::Skipped, why};
}

// The tests go from no path at all, through a path with nothing there, to a device that is
// present; the later texts rely on path being set.
CheckLine deviceCheck(const DeviceFacts &f)
{
    // COM5 on /dev/ttyUSB0 reads "COM5 (/dev/ttyUSB0)"; a port named by its own path, or one
    // without a path, is given by a single name.
    const QString named = f.portName == f.path || f.path.isEmpty()
                              ? f.portName
                              : QStringLiteral("%1 (%2)").arg(f.portName, f.path);
    // Must come before the plain empty-path case, which would also match and lose the reason held
    // in unmapped.
    if (f.path.isEmpty() && !f.unmapped.isEmpty())
        return line("device", CheckResult::Problem,
                    QStringLiteral("%1 stands for no device, %2; write an address into the file, "
                                   "or remove it and name the port with -p")
                        .arg(f.portName, f.unmapped));
    if (f.path.isEmpty())
        return line("device", CheckResult::Problem,
                    QStringLiteral("%1 stands for no device: name the port with -p; co2ctl ports "
                                   "lists the ports there are")
                        .arg(f.portName));
    if (!f.present) {
        const QString what = f.comLink ? QStringLiteral("the %1 link %2 leads to %3, which is not "
                                                        "there")
                                             .arg(f.portName, f.path, f.linkTarget)
                                       : QStringLiteral("%1 is not there").arg(named);
        const QString seen = f.windows
                                 ? QStringLiteral("Device Manager lists it under Ports (COM & "
                                                  "LPT) once Windows has seen it, with its COM "
                                                  "number")
                                 : QStringLiteral("sudo dmesg | tail says whether the system "
                                                  "saw it, and as which tty");
        return line("device", CheckResult::Problem,
                    what
                        + QStringLiteral(": plug the adapter in (%1), or name the port it is: "
                                         "co2ctl ports lists them")
                              .arg(seen));
    }
    QString detail = QStringLiteral("%1 is there").arg(named);
    // The node and the by-id name are added where they tell something new: a port given by its
    // by-id path is not offered that same name again.
    if (!f.node.isEmpty() && f.node != f.path)
        detail += QStringLiteral(", the device %1").arg(f.node);
    if (!f.byId.isEmpty() && f.byId != f.path)
        detail += QStringLiteral(", by id %1 (a name that stays when ttyUSB numbers change)")
                      .arg(f.byId);
    return line("device", CheckResult::Ok, detail);
}

// accessError is an errno value, 0 when the device may be opened. The refusals are narrowed step
// by step: an error that is not about rights, a user in the group whose session is not, a user
// outside the group. What remains is a user whose session has the group, so the device's mode must
// be what keeps them out.
CheckLine permissionCheck(const PermissionFacts &f)
{
    if (f.accessError == 0) {
        // Root gets past the file mode, so this result says nothing about ordinary users. The
        // group is named as the way in without root, unless it is empty or root itself.
        if (f.root)
            return line(
                "permission", CheckResult::Ok,
                f.group.isEmpty() || f.group == QLatin1String("root")
                    ? QStringLiteral("root may open %1 (co2ctl needs no root)").arg(f.device)
                    : QStringLiteral("root may open %1 (co2ctl needs no root: a member of "
                                     "its group %2 may too)")
                          .arg(f.device, f.group));
        return line("permission", CheckResult::Ok,
                    QStringLiteral("%1 may read and write %2").arg(f.user, f.device));
    }
    // Advice about groups would not help with other errors, so the system's own text is shown.
    // strerror gives it in the locale's encoding, hence fromLocal8Bit.
    if (f.accessError != EACCES && f.accessError != EPERM)
        return line("permission", CheckResult::Problem,
                    QStringLiteral("%1 may not be opened: %2")
                        .arg(f.device, QString::fromLocal8Bit(std::strerror(f.accessError))));
    const QString device = QStringLiteral("%1 (%2 %3:%4)").arg(f.device, f.mode, f.owner, f.group);
    // A session gets its groups at login, so a user just added by usermod is in the group by the
    // account but not in this session. Running usermod again would change nothing; a new login
    // does.
    if (f.userInGroup && !f.sessionInGroup)
        return line("permission", CheckResult::Problem,
                    QStringLiteral("%1 may not open %2: %1 is in the group %3, but this login "
                                   "began before that: log out and in again (or, for this shell "
                                   "alone: newgrp %4)")
                        .arg(f.user, device, f.group, shellWord(f.group)));
    if (!f.userInGroup)
        return line("permission", CheckResult::Problem,
                    QStringLiteral("%1 may not open %2 and is not in its group %3: sudo usermod "
                                   "-aG %4 %5, then log out and in again")
                        .arg(f.user, device, f.group, shellWord(f.group), shellWord(f.user)));
    return line("permission", CheckResult::Problem,
                QStringLiteral("%1 may not open %2 although in its group %3: the group may not "
                               "read and write it; unplug the adapter and plug it in again, so "
                               "that udev sets it up afresh")
                    .arg(f.user, device, f.group));
}

// Merges two views of who has the port: the processes seen with it open, and the owner of its lock
// file. If process 812 is in both, it is listed once. A lock held by 900, not among the holders,
// gets an entry of its own with the lock file's name.
QStringList heldBy(const HolderFacts &f)
{
    QStringList held;
    for (const Holder &h : f.holders)
        held << QStringLiteral("%1 (process %2)").arg(h.name).arg(h.pid);
    if (f.lock.access == ports::PortAccess::InUse) {
        const bool known = std::any_of(f.holders.begin(), f.holders.end(),
                                       [&](const Holder &h) { return h.pid == f.lock.holderPid; });
        // A holderPid of 0 stands for a lock whose process is not known; it is listed by its lock
        // file alone.
        if (!known || f.lock.holderPid == 0) {
            held << (f.lock.holderPid > 0
                         ? QStringLiteral("%1 (process %2, its lock file %3)")
                               .arg(f.lock.holderName.isEmpty() ? QStringLiteral("a program")
                                                                : f.lock.holderName)
                               .arg(f.lock.holderPid)
                               .arg(f.lock.lockFile)
                         : QStringLiteral("a program whose lock file is %1").arg(f.lock.lockFile));
        }
    }
    return held;
}

CheckLine holderCheck(const HolderFacts &f)
{
    const QStringList held = heldBy(f);
    QString advice;
    // The first holder sets the advice, and brltty or ModemManager later in the list replaces it,
    // as they need more than being closed. With process 812 first and brltty second, the text
    // advises on brltty, though both are listed as holding the port.
    for (const Holder &h : f.holders) {
        if (advice.isEmpty() || h.name == QLatin1String("brltty")
            || h.name == QLatin1String("ModemManager"))
            advice = adviceFor(h.name).replace(QLatin1String("PID"), QString::number(h.pid));
    }
    // advice is still empty when no holder was seen, so the lock is the one clue left. Without a
    // process number there is nothing to kill, and the advice turns to the lock file itself.
    if (f.lock.access == ports::PortAccess::InUse && advice.isEmpty()) {
        advice = f.lock.holderPid > 0
                     ? adviceFor(f.lock.holderName)
                           .replace(QLatin1String("PID"), QString::number(f.lock.holderPid))
                     : QStringLiteral("close the program that holds it; a lock file left by "
                                      "a program that has ended can go: sudo rm %1")
                           .arg(shellWord(f.lock.lockFile));
    }
    if (!held.isEmpty())
        return line("holder", CheckResult::Problem,
                    QStringLiteral("%1 %2 %3 open: %4")
                        .arg(held.join(QLatin1String(", ")),
                             held.size() == 1 ? QLatin1String("has") : QLatin1String("have"),
                             f.device, advice));
    QString detail = QStringLiteral("no other process has %1 open").arg(f.device);
    // Processes of other users can keep their open files from view, so their number is added to
    // keep the ok from claiming too much.
    if (f.processesNotSeen > 0)
        detail += QStringLiteral(" (of those this user may look at: %1 %2 of other users not "
                                 "seen)")
                      .arg(f.processesNotSeen)
                      .arg(f.processesNotSeen == 1 ? QLatin1String("process")
                                                   : QLatin1String("processes"));
    return line("holder", CheckResult::Ok, detail);
}

// Goes through not installed, no active rule, a rule that names the adapter, and a rule that does
// not. What is left is an adapter whose USB id is not known: nothing could be compared, so the
// result is a warning and names the adapters to look out for.
CheckLine brlttyCheck(const BrlttyFacts &f)
{
    if (!f.installed)
        return line("brltty", CheckResult::Ok, QStringLiteral("brltty is not installed"));
    if (f.rule.isEmpty())
        return line("brltty", CheckResult::Ok,
                    f.maskedRule.isEmpty()
                        ? QStringLiteral("brltty is installed without its udev rule: it takes "
                                         "no adapter by itself")
                        : QStringLiteral("brltty is installed, its udev rule masked (%1): it "
                                         "takes no adapter by itself")
                              .arg(f.maskedRule));
    // udev lets a file in /etc/udev/rules.d stand in for one of the same name in its library
    // directory, and a link to /dev/null turns the rule off. That needs the bare file name:
    // /usr/lib/udev/rules.d/85-brltty.rules gives 85-brltty.rules.
    const QString cure = QStringLiteral("without a braille display, sudo apt remove brltty; with "
                                        "one, mask the rule: sudo ln -s /dev/null "
                                        "/etc/udev/rules.d/%1, then plug the adapter in again")
                             .arg(shellWord(f.rule.section(QLatin1Char('/'), -1)));
    if (f.ruleNamesAdapter)
        return line("brltty", CheckResult::Problem,
                    QStringLiteral("brltty's udev rule %1 names this adapter (USB %2) as a braille "
                                   "display: when it is plugged in, brltty takes it, and the port "
                                   "vanishes or is held; %3")
                        .arg(f.rule, f.adapterVidPid, cure));
    if (!f.adapterVidPid.isEmpty())
        return line("brltty", CheckResult::Ok,
                    QStringLiteral("brltty's udev rule %1 does not name this adapter (USB %2)")
                        .arg(f.rule, f.adapterVidPid));
    return line("brltty", CheckResult::Warning,
                QStringLiteral("brltty is installed with its udev rule %1, which takes CH340 "
                               "(1a86:7523) and CP210x (10c4:ea60) adapters for braille displays: "
                               "if such an adapter's port vanishes when it is plugged in, %2")
                    .arg(f.rule, cure));
}

// timerMs is optional and is dereferenced further down, so the case without a value has to return
// first. A timer of 1 ms or less is ok; one of 16 ms gives the warning, with a command for now and
// a udev rule that sets it again whenever the adapter is added.
CheckLine latencyCheck(const LatencyFacts &f)
{
    if (!f.usbSerial)
        return line("latency", CheckResult::Ok,
                    QStringLiteral("not a USB serial adapter: no latency timer"));
    if (!f.timerMs)
        return line(
            "latency", CheckResult::Ok,
            QStringLiteral("%1 has no latency timer (not an FTDI adapter)").arg(f.deviceName));
    if (*f.timerMs <= 1)
        return line(
            "latency", CheckResult::Ok,
            QStringLiteral("the latency timer of %1 is %2 ms").arg(f.deviceName).arg(*f.timerMs));
    const QString file
        = QStringLiteral("/sys/bus/usb-serial/devices/%1/latency_timer").arg(f.deviceName);
    return line("latency", CheckResult::Warning,
                QStringLiteral("the FTDI latency timer of %1 is %2 ms: the adapter holds what it "
                               "receives up to that long, which adds to every exchange. For now: "
                               "echo 1 | sudo tee %3 (until it is unplugged); to keep it, a line "
                               "in /etc/udev/rules.d/99-ftdi-latency.rules: ACTION==\"add\", "
                               "SUBSYSTEM==\"usb-serial\", DRIVER==\"ftdi_sio\", "
                               "ATTR{latency_timer}=\"1\"")
                    .arg(f.deviceName)
                    .arg(*f.timerMs)
                    .arg(file));
}

// Keeps the same 1 ms limit as latencyCheck, but the cure is a way through Device Manager instead
// of a command.
CheckLine windowsLatencyCheck(const WindowsLatencyFacts &f)
{
    if (!f.ftdi || !f.timerMs)
        return line("latency", CheckResult::Ok,
                    QStringLiteral("%1 is not on FTDI's driver: no latency timer").arg(f.comName));
    if (*f.timerMs <= 1)
        return line("latency", CheckResult::Ok,
                    QStringLiteral("the latency timer of %1 is %2 ms").arg(f.comName).arg(*f.timerMs));
    return line("latency", CheckResult::Warning,
                QStringLiteral("the FTDI latency timer of %1 is %2 ms: the adapter holds what it "
                               "receives up to that long, which adds to every exchange. In Device "
                               "Manager: %1's Properties, Port Settings, Advanced, Latency Timer "
                               "(msec) 1 (administrator rights; it takes effect once the adapter "
                               "is plugged in again)")
                    .arg(f.comName)
                    .arg(*f.timerMs));
}

// Expects sent to be a request that no station answers. Silence is then the good outcome, and what
// does come back is either the request itself or something foreign. from changes the wording, not
// the result.
CheckLine echoCheck(const QByteArray &sent, const QByteArray &received, EchoFrom from)
{
    const bool server = from == EchoFrom::SerialServer;
    if (received.isEmpty())
        return line("echo", CheckResult::Ok,
                    QStringLiteral("nothing came back to a request no station answers (%1): the "
                                   "%2 does not echo")
                        .arg(hexBytes(sent),
                             server ? QStringLiteral("serial server") : QStringLiteral("adapter")));
    // Looks for the request inside the bytes instead of asking for equality, so stray bytes around
    // an echo do not hide it: 8 bytes sent and 9 received with those 8 among them is an echo, not
    // noise.
    if (received.contains(sent))
        return line("echo", CheckResult::Problem,
                    server ? QStringLiteral("the serial server sent back the request it was given "
                                            "(%1 came back): its RS-485 side echoes, and every "
                                            "reply then arrives behind a copy of its request and "
                                            "reads as garbled. Switch the echo off in the "
                                            "server's serial settings (often called echo or "
                                            "local echo) or with its RS-485 jumper or switch")
                                 .arg(hexBytes(received))
                           : QStringLiteral("the adapter sent back the request it wrote (%1 came "
                                            "back): every reply then arrives behind a copy of its "
                                            "request and reads as garbled. Switch the echo off "
                                            "(many RS-485 adapters have a jumper or switch for it, "
                                            "often marked ECHO or RE), or use an adapter that "
                                            "switches direction by itself and does not echo")
                                 .arg(hexBytes(received)));
    return line("echo", CheckResult::Warning,
                QStringLiteral("%1 %2 came back to a request no station answers (%3): noise on the "
                               "line, or a device that answers the broadcast station 0. Check the "
                               "wiring (A to A, B to B, the ground) and the termination at the "
                               "ends of the bus")
                    .arg(received.size())
                    .arg(received.size() == 1 ? QLatin1String("byte") : QLatin1String("bytes"))
                    .arg(hexBytes(received)));
}

// Takes the answers by the rate they were tried at. The first station in the list settles the
// line, so garbled answers and silence are weighed after the loop. With the port at 9600, a
// garbled answer there and station 3 answering at 19200, the warning names station 3 and 19200.
CheckLine moduleCheck(int portBaud, const QList<RateAnswer> &answers)
{
    for (const RateAnswer &a : answers) {
        if (a.kind != RateAnswer::Kind::Station)
            continue;
        if (a.baud == portBaud)
            return line("module", CheckResult::Ok,
                        QStringLiteral("station %1 answers the address request at %2 baud")
                            .arg(a.station)
                            .arg(a.baud));
        // QString::arg fills each occurrence of the lowest marker, so the single a.baud goes into
        // all three places of %2.
        return line("module", CheckResult::Warning,
                    QStringLiteral("station %1 answers the address request at %2 baud, not at "
                                   "%3: use -b %2, or choose %2 in the window and save it")
                        .arg(a.station)
                        .arg(a.baud)
                        .arg(portBaud));
    }
    // No station answered at the rates tried. rates collects them for the last text, garbled those
    // where something did come back. Garbled outranks silence: it shows that something on the line
    // is sending, and so gives a warning instead of a problem.
    QStringList rates;
    QStringList garbled;
    for (const RateAnswer &a : answers) {
        rates << QString::number(a.baud);
        if (a.kind == RateAnswer::Kind::Garbled)
            garbled << QString::number(a.baud);
    }
    if (!garbled.isEmpty())
        return line("module", CheckResult::Warning,
                    QStringLiteral("something answered the address request at %1 baud, but "
                                   "garbled: several modules answering at once (find each with "
                                   "co2ctl scan --stations 1-15), an adapter that echoes (see "
                                   "echo), or noise on the line")
                        .arg(garbled.join(QLatin1String(", "))));
    return line("module", CheckResult::Problem,
                QStringLiteral("no module answered the address request at %1 baud: check that the "
                               "module has power, the wiring (A to A, B to B; swapping them does "
                               "no harm), and that the adapter is the one the module is on")
                    .arg(rates.join(QLatin1String(", "))));
}

// Judges a bus behind a gateway, where the address request can fail although the modules are well.
// A station that answers a plain read is enough for ok; the outcome of the address request is then
// told as an explanation.
CheckLine gatewayModuleCheck(const GatewayBusFacts &f)
{
    const QString read = cli::numberListText(f.read);
    if (!f.answering.isEmpty()) {
        // Chosen by the exception the address request got: 10 is told as no route to unit 250, 11
        // and 0 as replies that collided on the bus, and other codes as a gateway that does not
        // pass the request on.
        const QString meaning
            = f.addressException == 10
                  ? QStringLiteral("the gateway routes no unit 250, where the address request "
                                   "goes, to its bus")
              : f.addressException == 11 || f.addressException == 0
                  ? QStringLiteral("through a gateway it reaches every module of the bus at once, "
                                   "and with several there their answers collide, which the "
                                   "gateway reports as no answer")
                  : QStringLiteral("the gateway does not pass the module's own address request "
                                   "on");
        return line(
            "module", CheckResult::Ok,
            QStringLiteral("%1 %2 %3 a read (stations %4 read), so the bus is reached; "
                           "the address request got %5: %6")
                .arg(f.answering.size() == 1 ? QStringLiteral("station")
                                             : QStringLiteral("stations"),
                     cli::numberListText(f.answering),
                     f.answering.size() == 1 ? QStringLiteral("answers") : QStringLiteral("answer"),
                     read, f.addressAnswer, meaning));
    }
    // Exception 10 adds the gateway's routing to the things to check. That part brings its own
    // comma and blank, so leaving it empty makes no gap in the sentence.
    return line("module", CheckResult::Problem,
                QStringLiteral("no module answered the address request (%1) nor a read of "
                               "stations %2: check %3the gateway's serial side (its rate, 8N1, "
                               "the wiring A to A, B to B) and that the modules have power; to "
                               "find their stations: co2ctl scan --ports %4 --stations 1-247")
                    .arg(f.addressAnswer, read,
                         f.addressException == 10
                             ? QStringLiteral("which units the gateway routes to its bus, ")
                             : QString(),
                         shellWord(f.port)));
}

// Tells whether the text of udev rules names the adapter vidPid, written as vendor:product in hex.
// The ids are turned into numbers first, because rules write them with or without leading zeros:
// "0403:6001" is looked for as 403 and 6001. An id that is not two hex numbers gives false.
bool udevRulesName(const QString &rules, const QString &vidPid)
{
    const QStringList ids = vidPid.toLower().split(QLatin1Char(':'));
    if (ids.size() != 2)
        return false;
    bool okVendor = false, okProduct = false;
    const uint vendor = ids[0].toUInt(&okVendor, 16);
    const uint product = ids[1].toUInt(&okProduct, 16);
    if (!okVendor || !okProduct)
        return false;
    // ENV{PRODUCT} holds the numbers without leading zeros: "403/6001/600".
    const QString product3 = QStringLiteral("\"%1/%2/").arg(vendor, 0, 16).arg(product, 0, 16);
    // 0* takes the leading zeros, and the quote before it keeps 403 from matching the end of a
    // longer number such as 1403.
    const QRegularExpression vendorAttr(QStringLiteral("idVendor}==\"0*%1\"").arg(vendor, 0, 16),
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpression productAttr(QStringLiteral("idProduct}==\"0*%1\"").arg(product, 0, 16),
                                         QRegularExpression::CaseInsensitiveOption);
    for (const QString &ruleLine : rules.split(QLatin1Char('\n'))) {
        const QString l = ruleLine.trimmed();
        // A rule that is commented out has no effect, so an id found in it must not count.
        if (l.startsWith(QLatin1Char('#')))
            continue;
        if (l.contains(product3, Qt::CaseInsensitive))
            return true;
        // Both must match on the same line; the vendor from one rule and the product from another
        // do not name this adapter.
        if (vendorAttr.match(l).hasMatch() && productAttr.match(l).hasMatch())
            return true;
    }
    return false;
}

} // namespace diagnosis
