/*
 * Gathers facts by reading files and links below the given roots, and leaves judging them to the
 * callers. The holder search walks proc once, matches each process's fd links against the wanted
 * nodes, and then drops those that hold a pseudo-terminal's master. The brltty search settles each
 * rule name by the first udev folder that has it, and the latency timer is one file below sys.
 * What cannot be read counts as empty text, so a failure shows as a fact left unset.
 */
#include "system_facts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace diagnosis {

namespace {

QString readText(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

// The N of /dev/pts/N, or -1.
int terminalIndex(const QString &deviceNode)
{
    static const QRegularExpression pts(QStringLiteral("^/dev/pts/(\\d+)$"));
    const auto m = pts.match(deviceNode);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Whether the process holds the master of pseudo-terminal index through one of its fds.
bool holdsMaster(const QString &processDir, const QStringList &fds, int index)
{
    for (const QString &fd : fds) {
        // Matches by the end of the link, so /dev/pts/ptmx counts as well as /dev/ptmx.
        if (!rawLinkText(processDir + QStringLiteral("/fd/") + fd).endsWith(QLatin1String("ptmx")))
            continue;
        const QString info = readText(processDir + QStringLiteral("/fdinfo/") + fd);
        static const QRegularExpression ttyIndex(QStringLiteral("(?m)^tty-index:\\s*(\\d+)\\s*$"));
        const auto m = ttyIndex.match(info);
        // A master whose fdinfo says "tty-index: 3" belongs to /dev/pts/3; a process may hold
        // several masters, so the search goes on when the index differs.
        if (m.hasMatch() && m.captured(1).toInt() == index)
            return true;
    }
    return false;
}


} // namespace

// Nodes are compared as text with what the fd links say, so they must be the device's real path: a
// by-id link would match nothing.
QHash<QString, QList<Holder>> deviceHoldersOf(const QStringList &deviceNodes,
                                              const QString &procRoot, qint64 selfPid, int *notSeen)
{
    static const QRegularExpression number(QStringLiteral("^\\d+$"));
    QHash<QString, QList<Holder>> holders;
    int unseen = 0;
    const QDir proc(procRoot);
    for (const QString &entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!number.match(entry).hasMatch())
            continue;
        const qint64 pid = entry.toLongLong();
        if (pid == selfPid)
            continue;
        const QString processDir = proc.filePath(entry);
        const QDir fdDir(processDir + QStringLiteral("/fd"));
        if (!fdDir.exists())
            continue; // ended meanwhile
        // Counted rather than passed over in silence, so that the caller can tell "no holder" from
        // "no holder among the processes seen".
        if (!fdDir.isReadable()) {
            ++unseen;
            continue;
        }
        const QStringList fds
            = fdDir.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        QStringList held;
        for (const QString &fd : fds) {
            const QString target = rawLinkText(fdDir.filePath(fd));
            // A process that has the device open through several fds is held to one entry.
            if (deviceNodes.contains(target) && !held.contains(target))
                held << target;
        }
        for (const QString &node : std::as_const(held)) {
            const int ptyIndex = terminalIndex(node);
            if (ptyIndex >= 0 && holdsMaster(processDir, fds, ptyIndex))
                continue;
            holders[node].append({pid, readText(processDir + QStringLiteral("/comm")).trimmed()});
        }
    }
    // The folder listing is in text order, where 1000 comes before 812; this puts the process
    // numbers in numeric order.
    for (QList<Holder> &list : holders) {
        std::sort(list.begin(), list.end(),
                  [](const Holder &a, const Holder &b) { return a.pid < b.pid; });
    }
    if (notSeen)
        *notSeen = unseen;
    return holders;
}

QList<Holder> deviceHolders(const QString &deviceNode, const QString &procRoot, qint64 selfPid,
                            int *notSeen)
{
    return deviceHoldersOf({deviceNode}, procRoot, selfPid, notSeen).value(deviceNode);
}

BrlttyFacts brlttyFacts(const QString &root, const QString &vidPid)
{
    const QDir top(root);
    BrlttyFacts facts;
    facts.adapterVidPid = vidPid;
    for (const char *program : {"usr/bin/brltty", "bin/brltty", "usr/sbin/brltty", "sbin/brltty"}) {
        if (QFileInfo::exists(top.filePath(QLatin1String(program))))
            facts.installed = true;
    }
    // udev's folders of rules, the one that wins first.
    const QStringList folders{
        QStringLiteral("etc/udev/rules.d"), QStringLiteral("run/udev/rules.d"),
        QStringLiteral("usr/lib/udev/rules.d"), QStringLiteral("lib/udev/rules.d")};
    QStringList names;
    for (const QString &folder : folders) {
        const QDir dir(top.filePath(folder));
        for (const QString &name :
             dir.entryList({QStringLiteral("*brltty*.rules")}, QDir::Files | QDir::System)) {
            // A name found in several folders is kept once, as precedence is settled for each name
            // below.
            if (!names.contains(name))
                names << name;
        }
    }
    names.sort();
    for (const QString &name : std::as_const(names)) {
        for (const QString &folder : folders) {
            const QString path = top.filePath(folder + QLatin1Char('/') + name);
            const QFileInfo info(path);
            // exists() follows links, so a link that leads nowhere needs the second test to count
            // as the folder's entry.
            if (!info.exists() && !info.isSymLink())
                continue;
            const QString shown = QLatin1Char('/') + folder + QLatin1Char('/') + name;
            // The link's target is compared because /dev/null is no regular file, so the size test
            // would miss it.
            const bool masked
                = (info.isSymLink() && info.symLinkTarget() == QLatin1String("/dev/null"))
                  || (info.isFile() && info.size() == 0);
            if (masked) {
                if (facts.maskedRule.isEmpty())
                    facts.maskedRule = shown;
            } else {
                if (facts.rule.isEmpty())
                    facts.rule = shown;
                // A rule in effect that names the adapter takes the place of the first one found;
                // if several do, the last by name is shown.
                if (!vidPid.isEmpty() && udevRulesName(readText(path), vidPid)) {
                    facts.rule = shown;
                    facts.ruleNamesAdapter = true;
                }
            }
            // With an empty 90-brltty.rules in etc and a full one in usr/lib, the search ends at
            // the empty one and the name counts as masked.
            break; // the first folder that has it decides
        }
    }
    return facts;
}

LatencyFacts latencyFacts(const QString &sysRoot, const QString &deviceNode)
{
    LatencyFacts facts;
    facts.deviceName = QFileInfo(deviceNode).fileName();
    const QString dir
        = QDir(sysRoot).filePath(QStringLiteral("bus/usb-serial/devices/") + facts.deviceName);
    // Without the test for an empty name, dir would be the devices folder itself, and its
    // existence would pass for an adapter.
    facts.usbSerial = !facts.deviceName.isEmpty() && QFileInfo::exists(dir);
    bool ok = false;
    const int ms = readText(dir + QStringLiteral("/latency_timer")).trimmed().toInt(&ok);
    // The file's "16" and line end become 16; a missing or unreadable timer fails toInt and leaves
    // timerMs unset.
    if (facts.usbSerial && ok)
        facts.timerMs = ms;
    return facts;
}

} // namespace diagnosis
