#include "frmmain.h"

#include "measure/decode_measurement.h"
#include "measure/query.h"
#include "notifier.h"
#include "trend/trend_controller.h"
#include "window_faces.h"
#include "window_messages.h"

namespace app {

frmMain::frmMain(const QString &toolDir, comlink::LineMaker makeLine, Notifier &notifier,
                 QWidget *parent)
    : QWidget(parent)
    , m_toolDir(toolDir)
    , m_notifier(notifier)
    , m_control(std::move(makeLine), ports::ComMapping(toolDir))
    , m_link(m_control)
{
    useStandInFaces();
    ui.setupUi(this);
    setUpWindow();

    txtValue = {ui.txtValue_0, ui.txtValue_1, ui.txtValue_2, ui.txtValue_3};
    txtsetValue = {ui.txtsetValue_0, ui.txtsetValue_1, ui.txtsetValue_2};
    Timer2.setInterval(0);

    // Before wireEvents: the lists' choices must be up to date when Combo1_Click runs.
    setUpPortLists();
    wireEvents();
    wireTrend();
    Form_Load();
}

frmMain::~frmMain() = default;

void frmMain::wireEvents()
{
    connect(ui.Combo1, &QComboBox::activated, this, &frmMain::Combo1_Click);
    connect(ui.cmdCom, &QPushButton::clicked, this, &frmMain::cmdCom_Click);
    connect(ui.comDoOnce, &QPushButton::clicked, this, &frmMain::comDoOnce_Click);
    connect(ui.cmdOneM, &QPushButton::clicked, this, &frmMain::cmdOneM_Click);
    connect(ui.cmdStopOnce, &QPushButton::clicked, this, &frmMain::cmdStopOnce_Click);
    connect(&Timer2, &QTimer::timeout, this, &frmMain::Timer2_Timer);
    const std::array reads{ui.cmdREADS_0, ui.cmdREADS_1, ui.cmdREADS_2};
    const std::array writes{ui.cmdSet_0, ui.cmdSet_1, ui.cmdSet_2};
    for (int i = 0; i < 3; ++i) {
        connect(reads[i], &QPushButton::clicked, this, [this, i] { cmdREADS_Click(i); });
        connect(writes[i], &QPushButton::clicked, this, [this, i] { cmdSet_Click(i); });
    }
    connect(ui.cmdReadAdd, &QPushButton::clicked, this, &frmMain::cmdReadAdd_Click);

    connect(&m_link, &comlink::SerialLink::portClosedForRequest, this,
            [this] { m_notifier.notify(QString::fromUtf16(kPortClosedMessage)); });
    connect(&m_link, &comlink::SerialLink::stateChanged, this,
            [this](comlink::LinkState state) { showLamp(lampOf(state)); });
    connect(&m_link, &comlink::SerialLink::recvCountChanged, this,
            [this](qint32 count) { ui.lblErrCounter->setText(QString::number(count)); });
    connect(&m_link, &comlink::SerialLink::receiveTraceChanged, this, &frmMain::showReceiveTrace);
    m_link.setDecoder(comlink::CmdKind::Measurement, [this](const QByteArray &reply) {
        showMeasurement(
            measure::decodeMeasurement(reply, measure::startRegister(ui.txtStartID->text())));
    });
    m_link.setDecoder(comlink::CmdKind::ParameterRead,
                      [this](const QByteArray &reply) { showParameter(reply); });
    m_link.setDecoder(comlink::CmdKind::AddressRead,
                      [this](const QByteArray &reply) { showAddress(reply); });
}

// The receive trace's box shows one reply, or nothing while a request waits. Its text is
// replaced in the document the box already has: QPlainTextEdit's own setPlainText() and
// clear() also reset its cursor, selections and undo history and scroll it, which costs twice
// what laying out a trace of 40 characters does, and polling does it forty times a second.
void frmMain::showReceiveTrace(const QString &trace)
{
    ui.txtState->document()->setPlainText(trace);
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

} // namespace app
