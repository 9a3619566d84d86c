// The bus address ("读地址").

#include "device/address.h"
#include "frmmain.h"
#include "module/registers.h"

namespace app {

void frmMain::cmdReadAdd_Click()
{
    showReceiveTrace({});
    m_link.resetReceive();
    showAndSendIfOpen({device::addressRequestFrame(), comlink::CmdKind::AddressRead,
                       module::kAddressAnswerLength});
}

// The address found becomes the station of the requests that follow.
void frmMain::showAddress(const QByteArray &answer)
{
    if (const auto text = device::decodeAddress(answer)) {
        ui.txtSetID_0->setText(*text);
        ui.txtStationID->setText(*text);
    }
}

} // namespace app
