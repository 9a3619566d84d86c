/*
 * Builds the Chinese tool tip of a COM port by resolving the port to a target and choosing between
 * two families of text. A target that is a network address, or that carries a problem, is
 * described from the mapping alone, with no access check. Any other target that has a device is
 * checked during the call, and the access value found picks the end of the sentence. The reason
 * for an earlier failed opening is added separately, to a tip that is already built.
 */
#include "port_tool_tip.h"

#include "line/line_address.h"
#include "ports/com_mapping.h"
#include "ports/port_access.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace app {

QString portToolTip(const ports::ComMapping &mapping, int commPort, ports::ListedPorts &listed)
{
    const QString port = QStringLiteral("COM%1").arg(commPort);
    const ports::ComTarget target = mapping.target(commPort);
    // This test must come before target.device is used as a path: for an address that field holds
    // the address text.
    if (target.isAddress || !target.problem.isEmpty())
        return comFileToolTipText(port, target);
    const QString device = target.device;
    if (device.isEmpty())
        return QStringLiteral("%1 在本机没有对应的设备").arg(port);
    // A port named by a COMn file: the file says where the entry leads.
    const QString via = target.namedPort > 0 ? QFileInfo(target.file).fileName()
                        : QFileInfo(device).isSymLink() ? QFileInfo(device).symLinkTarget()
                                                        : QString();
    return portToolTipText(port, device, via, ports::checkPortAccess(device, listed),
                           QCoreApplication::applicationPid(), ports::portSystem(),
                           target.namedPort > 0);
}

// Takes the check's result, the process id and the system as arguments and asks the machine
// nothing, so each wording can be produced without a port.
QString portToolTipText(const QString &port, const QString &device, const QString &via,
                        const ports::PortAccessReport &report, qint64 ownPid,
                        ports::PortSystem system, bool viaFile)
{
    // The two-argument arg() fills both places in one pass, so a "%1" inside a device name stays
    // as it is.
    QString tip = QStringLiteral("%1 对应 %2").arg(port, device);
    if (!via.isEmpty())
        tip += (viaFile ? QStringLiteral("（由设置文件夹中的 %1 指定）")
                        : QStringLiteral("（链接到 %1）"))
                   .arg(via);
    switch (report.access) {
    case ports::PortAccess::Ok:
        return tip + QStringLiteral("，设备存在且空闲");
    case ports::PortAccess::Missing:
        // Where to look for an adapter that is not there, as doctor says it.
        return tip
               + (system == ports::PortSystem::Windows
                      ? QStringLiteral("，设备不存在\n插上适配器；Windows 识别到的适配器列在设备管理器的"
                                       "“端口 (COM 和 LPT)”下，并注明其 COM 号")
                      : QStringLiteral("，设备不存在\n插上适配器；sudo dmesg | tail 显示系统是否识别到"
                                       "它，以及它是哪个 tty"));
    case ports::PortAccess::NoPermission:
        return tip
               + QStringLiteral("，设备存在，但当前用户无权打开（%1）\n"
                                "通常的解决办法：把用户加入 dialout 组"
                                "（sudo usermod -aG dialout 用户名），重新登录后生效")
                     .arg(report.reason);
    case ports::PortAccess::InUse:
        // A holderPid of 0 stands for an unknown holder and leads to the report's reason below.
        // With ownPid 4120, holder 4120 reads as this tool and holder 4121 as another program.
        if (report.holderPid != 0 && report.holderPid == ownPid)
            return tip + QStringLiteral("，设备存在，已由本工具打开");
        if (report.holderPid != 0) {
            const QString holder
                = report.holderName.isEmpty()
                      ? QStringLiteral("进程 %1").arg(report.holderPid)
                      : QStringLiteral("%1，进程 %2").arg(report.holderName).arg(report.holderPid);
            return tip + QStringLiteral("，设备存在，但已被其他程序占用（%1）").arg(holder);
        }
        return tip + QStringLiteral("，设备存在，但已被其他程序占用（%1）").arg(report.reason);
    // Without a default label a compiler can warn when an access value is added but not handled
    // here.
    case ports::PortAccess::Failed:
        break;
    }
    return tip + QStringLiteral("，设备存在，但无法打开（%1）").arg(report.reason);
}

// Only the address is named: finding out whether it answers would take a connection, which
// a box that serves one client at a time would refuse to the program that has it.
QString comFileToolTipText(const QString &port, const ports::ComTarget &target)
{
    if (target.isAddress) {
        QString what;
        if (const auto address = line::parseLineAddress(target.device)) {
            switch (address->kind) {
            case line::LineAddress::Kind::ModbusTcp:
                what = QStringLiteral("Modbus TCP 网关");
                break;
            case line::LineAddress::Kind::RtuOverTcp:
                what = QStringLiteral("透明传输的串口服务器");
                break;
            case line::LineAddress::Kind::Rfc2217:
                what = QStringLiteral("RFC 2217 串口服务器");
                break;
            case line::LineAddress::Kind::Serial:
                break;
            }
        }
        return QStringLiteral("%1 对应网络地址 %2（%3）").arg(port, target.device, what);
    }
    // An empty file gets its own wording, as quoting its text would show a bare pair of quotation
    // marks.
    const QString content = target.fileText.isEmpty()
                                ? QStringLiteral("文件是空的")
                                : QStringLiteral("内容为“%1”").arg(target.fileText);
    // Both "%1" take the port; the quoted file text goes in during the same pass, so percent signs
    // in it are kept.
    return QStringLiteral(
               "%1 在本机没有对应的设备：设置文件夹中的 %1 文件不是有效的网络地址（%2）\n"
               "应为 tcp://主机[:端口]、rtu+tcp://主机:端口 或 rfc2217://主机:端口")
        .arg(port, content);
}

QString withOpenFailure(const QString &tip, const QString &failure)
{
    if (failure.isEmpty())
        return tip;
    // The tip is joined with +, not used as a pattern, so percent signs in it do no harm.
    return tip + QStringLiteral("\n上次打开失败：%1").arg(failure);
}

} // namespace app
