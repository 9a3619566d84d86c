// The calibration parameters: read ("读出") and write ("写入", "设置").

#include "device/decode_parameter.h"
#include "device/parameters.h"
#include "frmmain.h"
#include "notifier.h"
#include "window_messages.h"

namespace app {

void frmMain::cmdREADS_Click(int index)
{
    showReceiveTrace({});
    if (!m_link.checkPortForRequest())
        return;
    m_link.resetReceive();
    const modbus::Frame frame
        = device::buildParameterReadFrame(index, {ui.txtStationID->text(), ui.txtFunID->text()});
    sendRead({frame, comlink::CmdKind::ParameterRead, modbus::readReplyLength(frame[5])});
    // Last, so that the reply (handled only after this handler returns) lands in this row.
    ParamIndex = static_cast<qint16>(index);
}

void frmMain::cmdSet_Click(int index)
{
    // Every check comes before the first change: a refused write leaves the exchange in
    // progress, the traces and the receive buffer as they were.
    const device::ParameterWrite request
        = device::buildParameterWrite(index, txtsetValue[index]->text(), ui.txtStationID->text());
    if (const auto *refusal = std::get_if<device::ParameterRefusal>(&request)) {
        m_notifier.notify(windowMessage(*refusal));
        return;
    }
    showReceiveTrace({});
    m_link.resetReceive();
    showAndSendIfOpen({std::get<modbus::Frame>(request), comlink::CmdKind::ParameterWrite,
                       device::kParameterWriteReplyLen});
}

void frmMain::showParameter(const QByteArray &reply)
{
    if (const auto text = device::decodeParameter(reply, ParamIndex))
        txtsetValue[ParamIndex]->setText(*text);
}

} // namespace app
