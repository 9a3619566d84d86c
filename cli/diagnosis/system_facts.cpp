#include "system_facts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace diagnosis {
#endif

namespace {

QString readText(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

// Where a link leads, as the link says (a /proc fd link: "/dev/ttyUSB0", "socket:[1234]").
QString linkText(const QString &path)
{
#ifdef Q_OS_UNIX
    char buffer[4096];
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
    if (n <= 0)
        return {};
    return QFile::decodeName(QByteArray(buffer, n));
#else
    return QFileInfo(path).symLinkTarget();
#endif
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
        if (!linkText(processDir + QStringLiteral("/fd/") + fd).endsWith(QLatin1String("ptmx")))
            continue;
        const QString info = readText(processDir + QStringLiteral("/fdinfo/") + fd);
        static const QRegularExpression ttyIndex(QStringLiteral("(?m)^tty-index:\\s*(\\d+)\\s*$"));
        const auto m = ttyIndex.match(info);
        if (m.hasMatch() && m.captured(1).toInt() == index)
            return true;
    }
    return false;
}

#ifdef Q_OS_UNIX
QString modeText(mode_t mode)
{
    QString text = S_ISCHR(mode)   ? QStringLiteral("c")
                   : S_ISDIR(mode) ? QStringLiteral("d")
                                   : QStringLiteral("-");
    const char *letters = "rwxrwxrwx";
    for (int bit = 0; bit < 9; ++bit)
        text += (mode & (0400 >> bit)) ? QLatin1Char(letters[bit]) : QLatin1Char('-');
    return text;
}
#endif

} // namespace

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
        if (!fdDir.isReadable()) {
            ++unseen;
            continue;
        }
        const QStringList fds
            = fdDir.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        QStringList held;
        for (const QString &fd : fds) {
            const QString target = linkText(fdDir.filePath(fd));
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
            if (!names.contains(name))
                names << name;
        }
    }
    names.sort();
    for (const QString &name : std::as_const(names)) {
        for (const QString &folder : folders) {
            const QString path = top.filePath(folder + QLatin1Char('/') + name);
            const QFileInfo info(path);
            if (!info.exists() && !info.isSymLink())
                continue;
            const QString shown = QLatin1Char('/') + folder + QLatin1Char('/') + name;
            const bool masked
                = (info.isSymLink() && info.symLinkTarget() == QLatin1String("/dev/null"))
                  || (info.isFile() && info.size() == 0);
            if (masked) {
                if (facts.maskedRule.isEmpty())
                    facts.maskedRule = shown;
            } else {
                if (facts.rule.isEmpty())
                    facts.rule = shown;
                if (!vidPid.isEmpty() && udevRulesName(readText(path), vidPid)) {
                    facts.rule = shown;
                    facts.ruleNamesAdapter = true;
                }
            }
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
    facts.usbSerial = !facts.deviceName.isEmpty() && QFileInfo::exists(dir);
    bool ok = false;
    const int ms = readText(dir + QStringLiteral("/latency_timer")).trimmed().toInt(&ok);
    if (facts.usbSerial && ok)
        facts.timerMs = ms;
    return facts;
}

PermissionFacts permissionFacts(const QString &deviceNode, int accessError)
{
    PermissionFacts facts;
    facts.device = deviceNode;
    facts.accessError = accessError;
#ifdef Q_OS_UNIX
    facts.root = ::geteuid() == 0;
    gid_t userGid = ::getgid();
    if (const passwd *pw = ::getpwuid(::getuid())) {
        facts.user = QString::fromLocal8Bit(pw->pw_name);
        userGid = pw->pw_gid;
    } else {
        facts.user = QString::number(::getuid());
    }
    struct stat status
    {};
    if (::stat(QFile::encodeName(deviceNode).constData(), &status) != 0)
        return facts;
    facts.mode = modeText(status.st_mode);
    const passwd *owner = ::getpwuid(status.st_uid);
    facts.owner = owner ? QString::fromLocal8Bit(owner->pw_name) : QString::number(status.st_uid);
    const group *gr = ::getgrgid(status.st_gid);
    facts.group = gr ? QString::fromLocal8Bit(gr->gr_name) : QString::number(status.st_gid);

    // The group database: what the next login gets.
    int count = 64;
    std::vector<gid_t> groups(std::size_t(count), 0);
    const QByteArray user = facts.user.toLocal8Bit();
    if (::getgrouplist(user.constData(), userGid, groups.data(), &count) < 0) {
        groups.resize(std::size_t(count));
        ::getgrouplist(user.constData(), userGid, groups.data(), &count);
    }
    groups.resize(std::size_t(qMax(count, 0)));
    facts.userInGroup = std::find(groups.begin(), groups.end(), status.st_gid) != groups.end();

    // This login's groups.
    const int n = ::getgroups(0, nullptr);
    std::vector<gid_t> session(std::size_t(qMax(n, 0)), 0);
    if (n > 0)
        ::getgroups(n, session.data());
    facts.sessionInGroup
        = ::getegid() == status.st_gid
          || std::find(session.begin(), session.end(), status.st_gid) != session.end();
#endif
    return facts;
}

} // namespace diagnosis
