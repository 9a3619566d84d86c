#include "frmmain.h"

#include "link/notifier.h"
#include "measure/decode_measurement.h"
#include "window_faces.h"

frmMain::frmMain(const QString &toolDir, SerialPort &port, Notifier &notifier, QWidget *parent)
    : QWidget(parent)
    , m_toolDir(toolDir)
    , m_notifier(notifier)
    , m_control(port, ComMapping(toolDir))
    , m_link(m_control, notifier)
{
    useStandInFaces();
    ui.setupUi(this);
    setUpWindow();

    txtValue = {ui.txtValue_0, ui.txtValue_1, ui.txtValue_2, ui.txtValue_3};
    Timer2.setInterval(0);

    wireEvents();
    Form_Load();
}

frmMain::~frmMain() = default;

void frmMain::wireEvents()
{
    connect(ui.comDoOnce, &QPushButton::clicked, this, &frmMain::comDoOnce_Click);
    connect(ui.Combo1, &QComboBox::activated, this, &frmMain::Combo1_Click);

    connect(&m_link, &SerialLink::lampChanged, this, &frmMain::showLamp);
    connect(&m_link, &SerialLink::recvCountChanged, this,
            [this](qint32 count) { ui.lblErrCounter->setText(QString::number(count)); });
    connect(&m_link, &SerialLink::receiveTraceChanged, ui.txtState, &QPlainTextEdit::setPlainText);
    m_link.setDecoder(CmdKind::Measurement, [this](const QByteArray &reply) {
        showMeasurement(DecodeMeasurement(reply, ui.txtStartID->text()));
    });
}

// The lamps lie stacked in Picture2; bringing one to the front leaves the other two in
// their order behind it.
void frmMain::showLamp(Lamp lamp)
{
    switch (lamp) {
    case Lamp::NotConnected:
        ui.imgNotConnected->raise();
        break;
    case Lamp::Yellow:
        ui.ImgYellow->raise();
        break;
    case Lamp::Connected:
        ui.imgConnected->raise();
        break;
    }
}
