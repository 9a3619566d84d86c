// The bus address ("读地址").

#include "device/address.h"
#include "frmmain.h"
#include "modbus/hex_text.h"

void frmMain::cmdReadAdd_Click()
{
    ui.txtState->clear();
    m_link.setCmdKind(CmdKind::AddressRead);
    m_link.ResetReceive();
    const modbus::Frame frame = addressRequestFrame();
    const QString trace = modbus::sendTrace(frame);
    m_link.ExpectReply(kAddressReplyLen);
    ui.txtCommand->setText(trace);
    m_link.SendIfOpen(frame);
}

// The address found becomes the station of the requests that follow.
void frmMain::showAddress(const QByteArray &answer)
{
    if (const auto text = DecodeAddress(answer)) {
        ui.txtSetID_0->setText(*text);
        ui.txtStationID->setText(*text);
    }
}
