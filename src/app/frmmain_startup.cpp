// Start-up and the choice of the serial port.

#include "comm_settings.h"
#include "frmmain.h"
#include "link/notifier.h"

#include <QFile>

void frmMain::Form_Load()
{
    ui.PictureShow->setVisible(true);

    // A missing or unreadable comm.set is the normal first start: no port, 9600 baud.
    CommSettings stored;
    QFile file(commSetPath(m_toolDir));
    if (file.open(QIODevice::ReadOnly))
        stored = parseCommSet(file.read(256)).value_or(CommSettings{});
    CommNum = stored.commNum;
    CommRate = stored.commRate;

    ui.txtStationID->setText(QStringLiteral("1"));

    m_control.setCommPort(CommNum);
    m_control.clearInBuffer();
    m_control.clearOutBuffer();
    m_control.setRThreshold(1);

    if (CommRate == 0)
        CommRate = 9600;
    m_control.setSettings(lineSettingsText(CommRate));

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

void frmMain::Combo1_Click()
{
    if (m_control.portOpen())
        m_control.setPortOpen(false);
    const int selected = ui.Combo1->currentIndex();
    if (selected < 0) {
        m_notifier.notify(QStringLiteral("请选择端口"));
        return;
    }
    m_control.setCommPort(selected + 1);
    CommNum = static_cast<qint16>(m_control.commPort());
    m_control.setSettings(lineSettingsText(CommRate));
    if (m_control.portOpen())
        return;
    m_control.setPortOpen(true);
    m_link.OpenOnComm();
    m_link.setCommOpened(true);
}

void frmMain::cmdCom_Click() {}
