#pragma once

// Windows programs of this project under Wine, for the `windows` tests: a Wine prefix of the
// test's own (Windows 10, without Mono's and Gecko's prompts), COM ports mapped to paths of
// this machine (a pseudo-terminal, a COMn link of co2sim's), and a program run to its end or
// started to run beside the test.
//
//   WinePrefix wine;                      // made once for the test program
//   wine.mapComPorts({{1, sim.linkPath()}});
//   const CtlRun r = wine.run(WinePrefix::windowsBuild("co2ctl.exe"), {"-p", "COM1", "read"});
//
// Qt's DLLs and the mingw runtime are found through WINEPATH, from the Windows Qt and Debian's
// cross compilers, unless the program's folder holds them (the portable zip).

#include "ctl_process.h"

#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

class WinePrefix
{
public:
    WinePrefix();
    ~WinePrefix();

    bool isValid() const { return m_valid; }

    // An executable of the Windows build (CO2_WINDOWS_BUILD_DIR), copied into a folder of its
    // own: a portable program's settings are those of its folder.
    static QString windowsBuild(const QString &executable);

    // COMn -> path, for every port given (the others as Wine found them); Wine reads the map
    // when its server starts, which this does again.
    bool mapComPorts(const QMap<int, QString> &ports);

    QProcessEnvironment environment() const;
    // Runs program (a Windows path of this machine's, e.g. /tmp/x/co2ctl.exe) to its end.
    CtlRun run(const QString &program, const QStringList &arguments, int timeoutMs = 60'000) const;
    // Starts program in process, which the caller owns and ends.
    void start(QProcess &process, const QString &program, const QStringList &arguments) const;

    // Ends every program of the prefix (wineserver -k).
    void killAll() const;

private:
    bool wine(const QStringList &arguments, int timeoutMs = 120'000) const;

    QTemporaryDir m_dir;
    bool m_valid = false;
};
