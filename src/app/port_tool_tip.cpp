#include "port_tool_tip.h"

#include "ports/com_mapping.h"

#include <QFileInfo>

QString portToolTip(const ComMapping &mapping, int commPort, ListedPorts &listed)
{
    const QString port = QStringLiteral("COM%1").arg(commPort);
    const QString device = mapping.devicePath(commPort);
    if (device.isEmpty())
        return QStringLiteral("%1 在本机没有对应的设备").arg(port);
    QString tip = QStringLiteral("%1 对应 %2").arg(port, device);
    const QFileInfo info(device);
    if (info.isSymLink())
        tip += QStringLiteral("（链接到 %1）").arg(info.symLinkTarget());
    tip += mapping.isPresent(commPort, listed) ? QStringLiteral("，设备存在")
                                               : QStringLiteral("，设备不存在");
    return tip;
}
