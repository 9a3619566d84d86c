// Start-up and the choice of the serial port: Form_Load, the port list's Click (activated)
// and "保存设置".

#include "frmmain.h"
#include "list_choice.h"
#include "notifier.h"
#include "port_tool_tip.h"
#include "ports/comm_settings.h"
#include "rate_choice.h"

namespace app {

namespace {

QStringList entries(const QComboBox &list)
{
    QStringList texts;
    for (int i = 0; i < list.count(); ++i)
        texts << list.itemText(i);
    return texts;
}

} // namespace

void frmMain::setUpPortLists()
{
    m_portChoice = new ListChoice(ui.Combo1);
    m_rateChoice = new ListChoice(ui.Combo2);

    ports::ListedPorts listed;
    for (int position = 0; position < ui.Combo1->count(); ++position)
        refreshPortToolTip(position, listed);
    // A device comes and goes (a USB adapter, a COMn link): the entry the operator points at
    // in the open list is looked up again right then.
    connect(ui.Combo1, &QComboBox::highlighted, this, [this](int position) {
        ports::ListedPorts listedNow;
        refreshPortToolTip(position, listedNow);
    });
    // A port that did not open (now, or a network line once its connection failed) says why
    // in its entry's tool tip.
    connect(&m_control, &comlink::SerialControl::openFailed, this,
            [this](int commPort, const QString &why) {
                m_openFailures.insert(commPort, why);
                if (commPort >= 1 && commPort <= ui.Combo1->count()) {
                    ports::ListedPorts listed;
                    refreshPortToolTip(commPort - 1, listed);
                }
            });
}

void frmMain::refreshPortToolTip(int position, ports::ListedPorts &listed)
{
    const int commPort = position + 1;
    ui.Combo1->setItemData(position,
                           withOpenFailure(portToolTip(m_control.mapping(), commPort, listed),
                                           m_openFailures.value(commPort)),
                           Qt::ToolTipRole);
}

void frmMain::Form_Load()
{
    ui.PictureShow->setVisible(true);

    const ports::CommSettings stored = ports::readCommSet(ports::commSetPath(m_toolDir));
    CommNum = stored.commNum;
    CommRate = stored.commRate;

    ui.txtStationID->setText(QStringLiteral("1"));

    // The control always delivers raw bytes and reads all that wait, and raises no transmit
    // events: of InputMode, InputLen and SThreshold there is nothing to set.
    m_control.setCommPort(CommNum);
    m_control.clearInBuffer();
    m_control.clearOutBuffer();
    m_control.setRThreshold(1);

    if (CommRate == 0)
        CommRate = 9600;
    m_control.setSettings(comlink::lineSettingsText(CommRate));

    for (int i = 0; i < ui.Combo2->count(); ++i) {
        if (ui.Combo2->itemText(i).toInt() == CommRate)
            ui.Combo2->setCurrentIndex(i);
    }

    const QString wanted = QStringLiteral("COM%1").arg(CommNum);
    for (int i = 0; i < 25; ++i) {
        if (i < ui.Combo1->count() && ui.Combo1->itemText(i) == wanted) {
            // Selecting from the program does not emit activated(): run the handler here.
            ui.Combo1->setCurrentIndex(i);
            Combo1_Click();
            break;
        }
    }
}

// Both port handlers start alike: close the port, then stop with "请选择端口" when no entry
// of the port list is chosen. Returns the chosen position.
std::optional<int> frmMain::closePortForNewChoice()
{
    if (m_control.portOpen())
        m_control.setPortOpen(false);
    const int selected = m_portChoice->position();
    if (selected < 0) {
        m_notifier.notify(QStringLiteral("请选择端口"));
        return std::nullopt;
    }
    return selected;
}

// Opens the port and arms the link. CommOpened is set also when opening failed (another
// program holds the port, the device is gone): the next request finds the port closed and
// says so.
void frmMain::openChosenPort()
{
    if (m_control.setPortOpen(true) && m_openFailures.remove(m_control.commPort())) {
        ports::ListedPorts listed;
        refreshPortToolTip(m_control.commPort() - 1, listed);
    }
    m_link.openOnComm();
    m_link.setCommOpened(true);
}

// The port is reopened at CommRate, the rate last read or saved: choosing a rate in the list
// takes effect only with "保存设置".
void frmMain::Combo1_Click()
{
    const auto selected = closePortForNewChoice();
    if (!selected)
        return;
    m_control.setCommPort(*selected + 1);
    CommNum = static_cast<qint16>(m_control.commPort());
    m_control.setSettings(comlink::lineSettingsText(CommRate));
    if (m_control.portOpen())
        return; // closing failed: the port is still in use as it was
    openChosenPort();
}

void frmMain::cmdCom_Click()
{
    const auto selected = closePortForNewChoice();
    if (!selected)
        return;
    // With no entry chosen the list's own text counts, when it is one of the rates: the line
    // must run at, and comm.set hold, the rate the operator sees.
    const auto rate
        = chosenRate(entries(*ui.Combo2), m_rateChoice->position(), ui.Combo2->currentText());
    if (!rate) {
        m_notifier.notify(QStringLiteral("请选择波特率"));
        return;
    }

    m_control.setCommPort(*selected + 1);
    CommNum = static_cast<qint16>(m_control.commPort());
    CommRate = *rate;
    m_control.setSettings(comlink::lineSettingsText(CommRate));
    if (m_control.portOpen()) {
        m_notifier.notify(QStringLiteral("所选的串行端口已被其他设备所使用!"),
                          QStringLiteral("系统信息"), NoticeIcon::Exclamation);
        return;
    }
    openChosenPort();

    if (const auto error
        = ports::writeCommSet(ports::commSetPath(m_toolDir), {CommNum, CommRate})) {
        m_notifier.notify(QStringLiteral("串口设置已应用，但未能保存：") + *error,
                          QStringLiteral("系统信息"), NoticeIcon::Exclamation);
        return;
    }
    m_notifier.notify(QStringLiteral("串口设置保存成功"), QStringLiteral("系统提示"));
}

} // namespace app
