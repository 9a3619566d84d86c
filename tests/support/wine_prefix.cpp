#include "wine_prefix.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString windowsPath(const QString &unixPath)
{
    return QStringLiteral("Z:") + QString(unixPath).replace(QLatin1Char('/'), QLatin1Char('\\'));
}

} // namespace

WinePrefix::WinePrefix()
{
    if (!m_dir.isValid())
        return;
    // A new prefix: wineboot makes it; Qt 6 wants Windows 10.
    m_valid = wine({QStringLiteral("wineboot"), QStringLiteral("-i")})
              && wine({QStringLiteral("winecfg"), QStringLiteral("-v"), QStringLiteral("win10")});
    if (!m_valid)
        qWarning("could not make a Wine prefix in %s", qPrintable(m_dir.path()));
}

WinePrefix::~WinePrefix()
{
    killAll();
}

QString WinePrefix::windowsBuild(const QString &executable)
{
    static QTemporaryDir folder;
    const QString copy = folder.filePath(executable);
    if (!QFileInfo::exists(copy)
        && !QFile::copy(QDir(QStringLiteral(CO2_WINDOWS_BUILD_DIR)).filePath(executable), copy))
        qFatal("no %s in %s", qPrintable(executable), CO2_WINDOWS_BUILD_DIR);
    return copy;
}

QProcessEnvironment WinePrefix::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("WINEPREFIX"), m_dir.path());
    env.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("mscoree,mshtml="));
    env.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
    const QStringList dlls{windowsPath(QStringLiteral(CO2_WINDOWS_QT_DIR "/bin")),
                           windowsPath(QStringLiteral(CO2_MINGW_RUNTIME_DIR)),
                           windowsPath(QStringLiteral(CO2_MINGW_PTHREAD_DIR))};
    env.insert(QStringLiteral("WINEPATH"), dlls.join(QLatin1Char(';')));
    return env;
}

bool WinePrefix::wine(const QStringList &arguments, int timeoutMs) const
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("wine"), arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool WinePrefix::mapComPorts(const QMap<int, QString> &ports)
{
    for (auto it = ports.cbegin(); it != ports.cend(); ++it) {
        if (!wine({QStringLiteral("reg"), QStringLiteral("add"),
                   QStringLiteral("HKLM\\Software\\Wine\\Ports"), QStringLiteral("/v"),
                   QStringLiteral("COM%1").arg(it.key()), QStringLiteral("/t"),
                   QStringLiteral("REG_SZ"), QStringLiteral("/d"), it.value(),
                   QStringLiteral("/f")}))
            return false;
    }
    killAll(); // the map is read when the server starts again
    return true;
}

CtlRun WinePrefix::run(const QString &program, const QStringList &arguments, int timeoutMs) const
{
    QProcess process;
    start(process, program, arguments);
    CtlRun result;
    if (!process.waitForFinished(timeoutMs)) {
        qWarning("%s %s did not finish", qPrintable(program), qPrintable(arguments.join(u' ')));
        process.kill();
        process.waitForFinished();
    } else if (process.exitStatus() == QProcess::NormalExit) {
        result.exitCode = process.exitCode();
    }
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

void WinePrefix::start(QProcess &process, const QString &program, const QStringList &arguments) const
{
    process.setProcessEnvironment(environment());
    process.setWorkingDirectory(QFileInfo(program).path());
    process.start(QStringLiteral("wine"), QStringList{program} + arguments);
}

void WinePrefix::killAll() const
{
    QProcess server;
    server.setProcessEnvironment(environment());
    server.start(QStringLiteral("wineserver"), {QStringLiteral("-k")});
    server.waitForFinished(30'000);
    // Until it has gone, a new program would meet the old server and its old port map.
    QProcess wait;
    wait.setProcessEnvironment(environment());
    wait.start(QStringLiteral("wineserver"), {QStringLiteral("-w")});
    wait.waitForFinished(30'000);
}
