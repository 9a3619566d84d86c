// Cyclic polling ("循环", "停止") and its counters.
//
// Every tick runs the "单次" query in full. Ticks come from Timer2 whatever the replies do:
// a new request simply replaces one still waiting, and the send count runs ahead of the
// event count when the module stays silent.

#include "frmmain.h"
#include "measure/polling.h"
#include "modbus/typed_number.h"
#include "notifier.h"
#include "window_messages.h"

namespace app {

void frmMain::cmdOneM_Click()
{
    ui.PictureShow->setVisible(true);
    // Both counters start again even when the period is then refused.
    ui.lblCounter->setText(QStringLiteral("1"));
    m_link.setRecvCount(1);
    const measure::PollingPeriod period = measure::checkPollingPeriod(ui.txtTimerSet->text());
    if (period.refusal) {
        m_notifier.notify(windowMessage(*period.refusal));
        return;
    }
    // An accepted period is at least 50 ms: a QTimer started with interval 0 would fire on
    // every pass of the event loop.
    Timer2.setInterval(period.interval);
    Timer2.start();
}

void frmMain::Timer2_Timer()
{
    // A message box runs a nested event loop that still delivers ticks (Qt only holds back
    // those into a box that a tick opened itself). A tick then would stack another modal box
    // on the open one, or send and count behind the operator's back while they read it.
    if (m_notifier.isShowing())
        return;
    if (!modbus::isNumeric(ui.txtDataLength->text()))
        ui.txtDataLength->setText(QStringLiteral("1"));
    ui.lblCounter->setText(measure::sendCounterRolledOver(ui.lblCounter->text()));
    // With no port open the ticks idle; choosing a port sets CommOpened again and the next
    // tick queries without a new "循环".
    if (!m_link.commOpened())
        return;
    ui.lblCounter->setText(measure::sendCounterIncremented(ui.lblCounter->text()));
    // A refused field would come back one period after every OK, and at short periods the
    // operator could neither correct it nor reach "停止": stop, as "停止" would.
    if (comDoOnce_Click() == QueryEnd::FieldRefused)
        cmdStopOnce_Click();
}

void frmMain::cmdStopOnce_Click()
{
    ui.PictureShow->setVisible(true);
    Timer2.stop();
}

} // namespace app
