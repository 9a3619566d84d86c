#include "system_checks.h"

#include "port_holders.h"
#include "port_listing.h"
#include "system_facts.h"

#include "ports/port_identity.h"

#include <QFile>

namespace diagnosis {

bool windowsDevice()
{
    return false;
}

QStringList systemCheckNames()
{
    return {QStringLiteral("permission"), QStringLiteral("holder"), QStringLiteral("brltty"),
            QStringLiteral("latency")};
}

QList<CheckLine> systemChecks(const QString &path, const QString &node, bool present,
                              ports::ListedPorts &listed)
{
    const SystemRoots roots; // the system's own
    const QString absent = QStringLiteral("no device to check");
    QList<CheckLine> lines;

    const int accessError = ports::systemAccessProbe(QFile::encodeName(node));
    lines << (present ? permissionCheck(permissionFacts(node, accessError))
                      : skipped(QStringLiteral("permission"), absent));

    // holder: other processes, and the lock files of the path named and of the device
    lines << (present ? holderCheck(findHolders(HeldDevice{node, {path}}, listed, roots.proc))
                      : skipped(QStringLiteral("holder"), absent));

    // brltty: also when the device is missing, which is how brltty taking an adapter shows
    const QString vidPid = present ? adapterOf(node, listed, ports::byIdLinks()).vidPid : QString();
    lines << brlttyCheck(brlttyFacts(roots.root, vidPid));

    lines << (present ? latencyCheck(latencyFacts(roots.sys, node))
                      : skipped(QStringLiteral("latency"), absent));
    return lines;
}

} // namespace diagnosis
