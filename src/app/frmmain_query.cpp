// The measurement query ("单次") and the display of its reply.

#include "frmmain.h"
#include "measure/decode_measurement.h"
#include "measure/query.h"
#include "notifier.h"
#include "window_messages.h"

namespace app {

namespace {

measure::QueryTexts queryTexts(const Ui::frmMain &ui)
{
    return {ui.txtStationID->text(), ui.txtFunID->text(), ui.txtStartID->text(),
            ui.txtDataLength->text()};
}

} // namespace

frmMain::QueryEnd frmMain::comDoOnce_Click()
{
    ui.PictureShow->setVisible(true);
    if (const auto refusal = measure::checkQueryFields(queryTexts(ui))) {
        m_notifier.notify(windowMessage(*refusal));
        return QueryEnd::FieldRefused;
    }
    showReceiveTrace({});
    if (!m_link.checkPortForRequest())
        return QueryEnd::PortClosed;
    m_link.resetReceive();
    const modbus::Frame frame = measure::buildQueryFrame(queryTexts(ui));
    sendRead({frame, comlink::CmdKind::Measurement, modbus::readReplyLength(frame[5])});
    return QueryEnd::Sent;
}

void frmMain::showMeasurement(const measure::MeasurementDisplay &display)
{
    // A box is only touched when what it shows changes: setting the same text or colour
    // again would repaint it, and its 36-point face with it, on every polling tick.
    for (size_t box = 0; box < txtValue.size(); ++box) {
        QLineEdit *edit = txtValue[box];
        if (display.texts[box] && edit->text() != *display.texts[box])
            edit->setText(*display.texts[box]);
        if (int(box) < display.blackBoxes && edit->palette().color(QPalette::Text) != Qt::black) {
            QPalette palette = edit->palette();
            palette.setColor(QPalette::Text, Qt::black);
            edit->setPalette(palette);
        }
    }
}

} // namespace app
