// The two ways a command puts its request on the line.

#include "frmmain.h"
#include "modbus/hex_text.h"

namespace app {

// A read of measurements or of a parameter, once the port was found open: the receive event
// comes when the whole reply for the registers asked for has arrived, and the reply goes to
// the decoder of its kind. The request's trace follows the send, so that nothing holds the
// request back.
void frmMain::sendRead(const comlink::LinkRequest &request)
{
    m_link.sendRead(request);
    ui.txtCommand->setText(modbus::sendTrace(request.frame));
}

// A parameter write or the address read: the request shows in its trace whether the port is
// open or not, and the lamps say which.
void frmMain::showAndSendIfOpen(const comlink::LinkRequest &request)
{
    ui.txtCommand->setText(modbus::sendTrace(request.frame));
    m_link.sendIfOpen(request);
}

} // namespace app
