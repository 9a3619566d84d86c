#include "scan_save.h"

#include "diagnosis/doctor_checks.h"

#include <QDir>

using namespace cli;
using namespace diagnosis;

namespace commands {

std::variant<ports::CommSettings, QString> commSetOfScan(const QList<FoundModule> &found,
                                                         bool stopped, const QString &settingsDir,
                                                         int otherRate)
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
    if (!com || com->comNumber == 0) {
        // The window lists COM numbers only; a device path becomes one through a link.
        return QStringLiteral("comm.set names a port by its COM number, and %3 has none: link "
                              "it as one (ln -s %1 %2), then scan --ports COM4 --save")
            .arg(shellWord(port), shellWord(QDir(settingsDir).filePath(QStringLiteral("COM4"))),
                 port);
    }
    if (com->comNumber > 16)
        return QStringLiteral("the window's ports are COM1-COM16, and %1 is not one of them")
            .arg(port);
    const int rate = bauds.first() > 0 ? bauds.first() : otherRate;
    return ports::CommSettings{qint16(com->comNumber), qint16(rate)};
}

} // namespace commands
