/*
 * Reduces the modules found to one port and one rate, then fits that port to a COM number the
 * window lists. The checks build on one another: once the empty and the two size checks have
 * passed, ports and bauds hold exactly one entry each, so first() is valid. A refusal comes back
 * as the variant's QString, ready to show.
 */
#include "scan_save.h"

#include "diagnosis/doctor_checks.h"

#include <QDir>

using namespace cli;
using namespace diagnosis;

namespace commands {

std::variant<ScanSave, QString> commSetOfScan(const QList<FoundModule> &found, bool stopped,
                                              const QString &settingsDir, int otherRate,
                                              const QList<WindowSlot> &slotStates)
{
    if (stopped)
        return QStringLiteral("the scan was stopped before its end");
    if (found.isEmpty())
        return QStringLiteral("no module was found");
    QStringList ports;
    QList<int> bauds;
    for (const FoundModule &m : found) {
        if (!ports.contains(m.port.name))
            ports << m.port.name;
        if (!bauds.contains(m.baud))
            bauds << m.baud;
    }
    if (ports.size() > 1)
        return QStringLiteral("modules answered on %1 ports (%2), and comm.set holds one: "
                              "scan --ports with the one to keep")
            .arg(ports.size())
            .arg(ports.join(QLatin1String(", ")));
    if (bauds.size() > 1) {
        QStringList rates;
        for (const int b : std::as_const(bauds))
            rates << QString::number(b);
        return QStringLiteral("modules answered on %1 at %2 rates (%3), and comm.set holds one: "
                              "scan --bauds with the one to keep")
            .arg(ports.first())
            .arg(bauds.size())
            .arg(rates.join(QLatin1String(", ")));
    }
    const QString &port = ports.first();
    const auto name = parsePortName(port);
    const auto *com = std::get_if<PortName>(&name);
    // com is null when the name does not parse, and comNumber is 0 for a port without a COM
    // number.
    if (!com || com->comNumber == 0) {
        // The window lists COM numbers only; a device path becomes one through a link.
        return QStringLiteral("comm.set names a port by its COM number, and %3 has none: link "
                              "it as one (ln -s %1 %2), then scan --ports COM4 --save")
            .arg(shellWord(port), shellWord(QDir(settingsDir).filePath(QStringLiteral("COM4"))),
                 port);
    }
    const int rate = bauds.first() > 0 ? bauds.first() : otherRate;
    if (com->comNumber <= ports::kWindowPorts)
        return ScanSave{{qint16(com->comNumber), qint16(rate)}, 0};
    // Beyond the window's list: through the slot that names the port already, else the first
    // free one.
    for (qsizetype i = 0; i < slotStates.size(); ++i) {
        // Slot i stands for COM(i + 1): if index 2 names COM20 already, commNum is 3 and
        // mappedPort stays 0, as its file exists.
        if (slotStates[i].namedPort == com->comNumber)
            return ScanSave{{qint16(i + 1), qint16(rate)}, 0};
    }
    // Runs only after the whole list was searched for the port, so a free slot ahead of the one
    // that names it does not get a second mapping. For COM20 with index 6 free, commNum is 7 and
    // mappedPort 20.
    for (qsizetype i = 0; i < slotStates.size(); ++i) {
        if (slotStates[i].free)
            return ScanSave{{qint16(i + 1), qint16(rate)}, com->comNumber};
    }
    // Empty slotStates, the default, also end here for a port beyond the window's list.
    return QStringLiteral("the window's ports are COM1-COM%1, each of them taken, and %2 is "
                          "not one of them: write %2 into a COMn-address.txt beside co2ctl of a "
                          "COMn you do not use, then scan --ports COMn --save")
        .arg(ports::kWindowPorts)
        .arg(port);
}

} // namespace commands
