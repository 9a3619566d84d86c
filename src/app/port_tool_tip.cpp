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
    if (target.isAddress || !target.problem.isEmpty())
        return comFileToolTipText(port, target);
    const QString device = target.device;
    if (device.isEmpty())
        return QStringLiteral("%1 在本机没有对应的设备").arg(port);
    const QFileInfo info(device);
    return portToolTipText(port, device, info.isSymLink() ? info.symLinkTarget() : QString(),
                           ports::checkPortAccess(device, listed),
                           QCoreApplication::applicationPid());
}

QString portToolTipText(const QString &port, const QString &device, const QString &linkTarget,
                        const ports::PortAccessReport &report, qint64 ownPid)
{
    QString tip = QStringLiteral("%1 对应 %2").arg(port, device);
    if (!linkTarget.isEmpty())
        tip += QStringLiteral("（链接到 %1）").arg(linkTarget);
    switch (report.access) {
    case ports::PortAccess::Ok:
        return tip + QStringLiteral("，设备存在且空闲");
    case ports::PortAccess::Missing:
        return tip + QStringLiteral("，设备不存在");
    case ports::PortAccess::NoPermission:
        return tip
               + QStringLiteral("，设备存在，但当前用户无权打开（%1）\n"
                                "通常的解决办法：把用户加入 dialout 组"
                                "（sudo usermod -aG dialout 用户名），重新登录后生效")
                     .arg(report.reason);
    case ports::PortAccess::InUse:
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
    const QString content = target.fileText.isEmpty()
                                ? QStringLiteral("文件是空的")
                                : QStringLiteral("内容为“%1”").arg(target.fileText);
    return QStringLiteral(
               "%1 在本机没有对应的设备：设置文件夹中的 %1 文件不是有效的网络地址（%2）\n"
               "应为 tcp://主机[:端口]、rtu+tcp://主机:端口 或 rfc2217://主机:端口")
        .arg(port, content);
}

QString withOpenFailure(const QString &tip, const QString &failure)
{
    if (failure.isEmpty())
        return tip;
    return tip + QStringLiteral("\n上次打开失败：%1").arg(failure);
}

} // namespace app
