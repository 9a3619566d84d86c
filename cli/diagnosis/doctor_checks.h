#pragma once

// doctor's checks as rules: what was found about the line (system_facts.h gathers it) in,
// one row out: the check's name, ok / warning / problem / skipped, and what was found with,
// for a warning or a problem, what to do. Pure functions, so that every case is checked in a
// table; the advice names real commands and the real /sys paths.

#include "list_syntax.h"

#include "ports/port_access.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace diagnosis {

enum class CheckResult { Ok, Warning, Problem, Skipped };

struct CheckLine
{
    QString check;
    CheckResult result = CheckResult::Ok;
    QString detail;

    friend bool operator==(const CheckLine &, const CheckLine &) = default;
};

// "ok", "warning", "problem", "skipped"
QString resultText(CheckResult result);
QStringList doctorColumns(); // check,result,detail

// A word for a shell command line: as it is when it holds nothing a shell reads otherwise,
// else in single quotes. Names from the system (a user's, a group's) go into advice this way.
QString shellWord(const QString &word);

// device: whether the port's device is there.
struct DeviceFacts
{
    QString portName;     // "COM5", or the path as given
    QString path;         // what it leads to: the COMn link, the usual device, the path
    bool comLink = false; // path is a COMn link of the settings folder
    QString linkTarget;   // what that link names
    bool present = false;
    QString node;     // the device node, followed through links
    QString byId;     // its stable name
    QString unmapped; // no path: why, when the port's COMn file holds no address
    bool windows = false; // where a missing adapter is looked for: Device Manager, not dmesg
};
CheckLine deviceCheck(const DeviceFacts &facts);

// permission: whether this user may read and write the device.
struct PermissionFacts
{
    QString device;
    int accessError = 0; // access(2)'s error number, 0 when allowed
    bool root = false;
    QString user;
    QString group;               // the device's group ("dialout")
    QString mode;                // "crw-rw----"
    QString owner;               // the device's owner ("root")
    bool userInGroup = false;    // the group database lists the user in it
    bool sessionInGroup = false; // this login has the group
};
CheckLine permissionCheck(const PermissionFacts &facts);

// holder: another process with the device open, or holding its lock file.
struct Holder
{
    qint64 pid = 0;
    QString name; // its program, as /proc tells

    friend bool operator==(const Holder &, const Holder &) = default;
};
struct HolderFacts
{
    QString device;
    QList<Holder> holders;    // from /proc
    int processesNotSeen = 0; // whose open files this user may not look at
    ports::PortAccessReport lock; // InUse when a lock file holds it
};
CheckLine holderCheck(const HolderFacts &facts);
// Who holds it, "minicom (process 812)" each: the processes, then a lock file's writer when
// it is not one of them. Empty when the port is free; ports, doctor and a refused open name
// the holders alike from this.
QStringList heldBy(const HolderFacts &facts);

// brltty: installed, with its udev rule, and whether the rule names this adapter.
struct BrlttyFacts
{
    bool installed = false;
    QString rule;          // the udev rule in effect; empty when none
    QString maskedRule;    // a rule masked (/etc/udev/rules.d/<name> -> /dev/null, or empty)
    QString adapterVidPid; // "1a86:7523"; empty when unknown (no USB adapter, or none there)
    bool ruleNamesAdapter = false;
};
CheckLine brlttyCheck(const BrlttyFacts &facts);

// latency: an FTDI adapter's latency timer.
struct LatencyFacts
{
    QString deviceName;         // "ttyUSB0"
    bool usbSerial = false;     // a USB serial adapter (/sys/bus/usb-serial/devices/<name>)
    std::optional<int> timerMs; // its latency_timer, where it has one (FTDI)
};
CheckLine latencyCheck(const LatencyFacts &facts);

// On Windows: an FTDI adapter's LatencyTimer from the Device Parameters of its FTDIBUS entry,
// found by the COM name it has there.
struct WindowsLatencyFacts
{
    QString comName;            // "COM5"
    bool ftdi = false;          // an entry of FTDI's driver has that PortName
    std::optional<int> timerMs; // its LatencyTimer
};
CheckLine windowsLatencyCheck(const WindowsLatencyFacts &facts);

// echo: what came back to a request no station answers, through an adapter of this computer
// or a serial server on the network (rtu+tcp://, rfc2217://), whose RS-485 side can echo too.
enum class EchoFrom { Adapter, SerialServer };
CheckLine echoCheck(const QByteArray &sent, const QByteArray &received,
                    EchoFrom from = EchoFrom::Adapter);

// module: the address request at each rate tried, the port's own first.
struct RateAnswer
{
    int baud = 0;
    enum class Kind { Station, Garbled, Silent } kind = Kind::Silent;
    int station = 0; // for Station
};
CheckLine moduleCheck(int portBaud, const QList<RateAnswer> &answers);

// module, behind a Modbus TCP gateway. The address request goes to unit 250, which the
// gateway passes to its bus, where every module answers it at once: one module's answer comes
// back, several collide and the gateway answers exception 11 (or says nothing within the
// time-out); a gateway that routes only some units answers exception 10. So the address
// request cannot judge a bus of several modules there: reading its stations does.
struct GatewayBusFacts
{
    QString port;             // as named, for the scan to suggest
    QString addressAnswer;    // what the address request got, for people: "exception 11 (...)"
    int addressException = 0; // the exception code it got, 0 for none
    QList<int> read;          // the stations read
    QList<int> answering;     // of them, those that answered (a reply or a module's exception)
};
CheckLine gatewayModuleCheck(const GatewayBusFacts &facts);

// A check that could not run, and why.
CheckLine skipped(const QString &check, const QString &why);

// Whether a udev rules text names the USB adapter vidPid ("1a86:7523"), as brltty's rules do:
// ENV{PRODUCT}=="1a86/7523/*", or ATTRS{idVendor}=="1a86", ATTRS{idProduct}=="7523".
bool udevRulesName(const QString &rules, const QString &vidPid);

} // namespace diagnosis
