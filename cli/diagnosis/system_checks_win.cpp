/*
 * Makes doctor's Windows rows without looking for holders: the holder row is skipped with its
 * reason in every case, and the latency row is looked up by the port's name while the device is
 * present.
 */
#include "system_checks.h"

#include "system_facts.h"

namespace diagnosis {

bool windowsDevice()
{
    return true;
}

QStringList systemCheckNames()
{
    return {QStringLiteral("holder"), QStringLiteral("latency")};
}

// The rows must keep the order systemCheckNames gives.
QList<CheckLine> systemChecks(const QString &path, const QString &, bool present,
                              ports::ListedPorts &)
{
    return {
        skipped(QStringLiteral("holder"),
                QStringLiteral("Windows does not say which program holds a port; the echo check "
                               "below opens it, and says so when another program has it")),
        present ? windowsLatencyCheck(windowsLatencyFacts(path))
                : skipped(QStringLiteral("latency"), QStringLiteral("no device to check")),
    };
}

} // namespace diagnosis
