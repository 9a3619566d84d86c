#pragma once

// The main window: the controls of frmmain.ui and the handlers that tie them to the rules
// (measure/, device/) and to the serial link (comlink/). The handlers live in one file per
// concern: frmmain_window.cpp (the window's frame, icon and lamps), frmmain_send.cpp (putting
// a request on the line), frmmain_startup.cpp
// (start-up and port settings), frmmain_query.cpp (the measurement query),
// frmmain_polling.cpp (cyclic polling), frmmain_parameters.cpp (the calibration parameters),
// frmmain_address.cpp (the bus address), frmmain_trend.cpp (the reading of every measurement
// reply for the trend and the recording, the context menu and the shortcuts that reach them).

#include "lamp.h"
#include "comlink/serial_control.h"
#include "comlink/serial_link.h"
#include "record/reading.h"
#include "ui_frmmain.h"

#include <QHash>
#include <QTimer>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>

namespace measure {
struct MeasurementDisplay;
}

namespace app {

class ListChoice;
class Notifier;
class TrendController;

class frmMain : public QWidget
{
    Q_OBJECT

public:
    // toolDir holds comm.set and any COMn links; makeLine makes the line a COMn stands for
    // (systemLines(), or a test's).
    frmMain(const QString &toolDir, comlink::LineMaker makeLine, Notifier &notifier,
            QWidget *parent = nullptr);
    ~frmMain() override;

    comlink::SerialLink &link() { return m_link; }
    comlink::SerialControl &control() { return m_control; }
    QTimer &pollTimer() { return Timer2; }
    qint16 commNum() const { return CommNum; }
    qint16 commRate() const { return CommRate; }
    // The trend window and the recording.
    TrendController &trend() { return *m_trend; }

signals:
    // Every reply to a measurement query, as a reading of the port and station it came
    // from; decoded when the window took its values (its CRC was good).
    void measurementReplied(const record::Reading &reading, bool decoded);

protected:
    // A right click on the window's background or a frame (or anything on them that has no
    // menu of its own): the menu of the trend and the recording.
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    // The window itself: frame, icon, lamp pictures, first focus
    void setUpWindow();

    // Start-up and port settings
    void setUpPortLists();
    void refreshPortToolTip(int position, ports::ListedPorts &listed);
    void Form_Load();
    void Combo1_Click();
    void cmdCom_Click();
    std::optional<int> closePortForNewChoice();
    void openChosenPort();

    // Measurement query. A polling tick runs it too and needs to know how it ended.
    enum class QueryEnd { Sent, FieldRefused, PortClosed };
    QueryEnd comDoOnce_Click();
    void showMeasurement(const measure::MeasurementDisplay &display);

    // Cyclic polling
    void cmdOneM_Click();
    void Timer2_Timer();
    void cmdStopOnce_Click();

    // Calibration parameters
    void cmdREADS_Click(int index);
    void cmdSet_Click(int index);
    void showParameter(const QByteArray &reply);

    // Bus address
    void cmdReadAdd_Click();
    void showAddress(const QByteArray &answer);

    // Putting a request on the line (frmmain_send.cpp)
    void sendRead(const comlink::LinkRequest &request);
    void showAndSendIfOpen(const comlink::LinkRequest &request);

    void wireEvents();
    void showLamp(Lamp lamp);
    void showReceiveTrace(const QString &trace);

    // The trend and the recording (frmmain_trend.cpp)
    void wireTrend();

    Ui::frmMain ui;
    QString m_toolDir;
    Notifier &m_notifier;
    comlink::SerialControl m_control; // the serial control the handlers work through
    comlink::SerialLink m_link;
    QTimer Timer2; // the polling timer: created stopped, runs only while polling

    std::array<QLineEdit *, 4> txtValue{};
    std::array<QLineEdit *, 3> txtsetValue{};

    std::unique_ptr<TrendController> m_trend;

    ListChoice *m_portChoice = nullptr; // what is chosen in Combo1 and Combo2
    ListChoice *m_rateChoice = nullptr;
    // Why each port number last did not open, for its tool tip; none once it opens.
    QHash<int, QString> m_openFailures;

    qint16 CommNum = 0;
    qint16 CommRate = 0;
    qint16 ParamIndex = 0; // the parameter whose read request went out last
};

} // namespace app
