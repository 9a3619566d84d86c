#pragma once

// The main window: the controls of frmmain.ui and the handlers that tie them to the rules
// (measure/, device/) and to the serial link (link/). The handlers live in one file per
// concern: frmmain_window.cpp (the window's frame, icon and lamps), frmmain_startup.cpp
// (start-up and port settings), frmmain_query.cpp (the measurement query).

#include "link/serial_control.h"
#include "link/serial_link.h"
#include "ui_frmmain.h"

#include <QTimer>
#include <QWidget>

#include <array>

class Notifier;
class SerialPort;
struct MeasurementDisplay;

class frmMain : public QWidget
{
    Q_OBJECT

public:
    // toolDir holds comm.set and any COMn links; port is the serial hardware.
    frmMain(const QString &toolDir, SerialPort &port, Notifier &notifier, QWidget *parent = nullptr);
    ~frmMain() override;

    SerialLink &link() { return m_link; }
    SerialControl &control() { return m_control; }
    QTimer &pollTimer() { return Timer2; }
    qint16 commNum() const { return CommNum; }
    qint16 commRate() const { return CommRate; }

private:
    // The window itself: frame, icon, lamp pictures, first focus
    void setUpWindow();

    // Start-up and port settings
    void Form_Load();
    void Combo1_Click();

    // Measurement query
    void comDoOnce_Click();
    void showMeasurement(const MeasurementDisplay &display);

    void wireEvents();
    void showLamp(Lamp lamp);

    Ui::frmMain ui;
    QString m_toolDir;
    Notifier &m_notifier;
    SerialControl m_control; // the serial control the handlers work through
    SerialLink m_link;
    QTimer Timer2; // the polling timer: created stopped, runs only while polling

    std::array<QLineEdit *, 4> txtValue{};

    qint16 CommNum = 0;
    qint16 CommRate = 0;
};
