// The facts doctor asks the system itself for on Linux: where a link leads, and this user's
// permission and groups.

#include "system_facts.h"

#include <QFile>

#include <algorithm>
#include <vector>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace diagnosis {

namespace {

// The mask 0400 moves right from the owner's read bit to the others' execute bit, in step with
// letters: a character device with mode 0660 gives "crw-rw----".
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

} // namespace

WindowsLatencyFacts windowsLatencyFacts(const QString &comName)
{
    return {comName, false, std::nullopt};
}

QString rawLinkText(const QString &path)
{
    char buffer[4096];
    // readlink writes no terminating zero, so n is the text's only length; a target longer than
    // the buffer is cut.
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
    if (n <= 0)
        return {};
    return QFile::decodeName(QByteArray(buffer, n));
}

PermissionFacts permissionFacts(const QString &deviceNode, int accessError)
{
    PermissionFacts facts;
    facts.device = deviceNode;
    facts.accessError = accessError;
    facts.root = ::geteuid() == 0;
    // Stands in for the account's own group only when the user has no entry in the database.
    gid_t userGid = ::getgid();
    if (const passwd *pw = ::getpwuid(::getuid())) {
        facts.user = QString::fromLocal8Bit(pw->pw_name);
        userGid = pw->pw_gid;
    } else {
        facts.user = QString::number(::getuid());
    }
    struct stat status
    {};
    // Without a device, the user and accessError are still reported and the rest keeps its
    // defaults.
    if (::stat(QFile::encodeName(deviceNode).constData(), &status) != 0)
        return facts;
    facts.mode = modeText(status.st_mode);
    // getpwuid may reuse its storage, which is why the user's name was copied before this second
    // call.
    const passwd *owner = ::getpwuid(status.st_uid);
    facts.owner = owner ? QString::fromLocal8Bit(owner->pw_name) : QString::number(status.st_uid);
    const group *gr = ::getgrgid(status.st_gid);
    facts.group = gr ? QString::fromLocal8Bit(gr->gr_name) : QString::number(status.st_gid);

    // The group database: what the next login gets.
    int count = 64;
    std::vector<gid_t> groups(std::size_t(count), 0);
    const QByteArray user = facts.user.toLocal8Bit();
    // For a user in 80 groups the first call fails with 64 places and sets count to 80; the second
    // then fits.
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
    // The effective group is compared apart, as getgroups need not include it. A user added to the
    // group since logging in has userInGroup true and this false.
    facts.sessionInGroup
        = ::getegid() == status.st_gid
          || std::find(session.begin(), session.end(), status.st_gid) != session.end();
    return facts;
}

} // namespace diagnosis
