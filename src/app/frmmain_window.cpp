// The window itself, beyond what frmmain.ui holds: its frame, icon, lamp pictures and the
// control that has the focus when it opens.

#include "co2_version.h"
#include "covered_lamps.h"
#include "frame_repaint.h"
#include "frmmain.h"
#include "lamp_pictures.h"
#include "program_icon.h"
#include "release_repaint.h"

#include <QGroupBox>
#include <QScreen>
#include <QStyle>

namespace app {

void frmMain::setUpWindow()
{
    setWindowIcon(programIcon());

    // Minimise and close, no maximise; the client area never changes size, nothing in it moves
    // or scales, and it opens centred on the screen.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(size());
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(),
                                    screen()->availableGeometry()));

    // Each picture is stretched to its image's size pixel for pixel, without smoothing, so
    // that the lamps stay crisp: the red one, 15 pixels wide, loses a column of its 16.
    const auto showPicture = [](QLabel *image, Lamp lamp) {
        image->setPixmap(QPixmap::fromImage(lampPicture(lamp).scaled(
            image->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation)));
    };
    showPicture(ui.imgNotConnected, Lamp::NotConnected);
    showPicture(ui.ImgYellow, Lamp::Yellow);
    showPicture(ui.imgConnected, Lamp::Connected);
    // Polling brings a lamp to the front twice a tick: the ones an opaque lamp hides are not
    // drawn again behind it.
    skipCoveredLampRepaints({ui.imgNotConnected, ui.ImgYellow, ui.imgConnected}, this);

    // The lists open with no entry selected, their fields showing the usual port and rate;
    // start-up then selects the stored ones.
    ui.Combo1->setEditText(QStringLiteral("COM4"));
    ui.Combo2->setEditText(QStringLiteral("19200"));

    // The credit line ends with the build's version, the one the package and co2ctl carry:
    // an operator can tell which build is in front of them.
    ui.Label4->setText(ui.Label4->text() + QStringLiteral(" · ") + QStringLiteral(CO2_VERSION));

    // No control ever changes size (the window is laid out by its table of places), and a
    // label whose size is fixed does not ask its frame to lay itself out again each time its
    // text changes: the counters change twenty times a second while polling.
    for (QLabel *label : findChildren<QLabel *>())
        label->setFixedSize(label->size());
    // Polling repaints lamps and counters inside frames many times a second: the frames around
    // them are spared drawing their outline again where nothing of it changes.
    for (QGroupBox *frame : findChildren<QGroupBox *>())
        skipInteriorRepaints(frame, this);
    skipRepaints(ui.Picture2, this);
    // A click's request leaves before the button is drawn released, not after.
    for (QPushButton *button : findChildren<QPushButton *>())
        repaintReleaseAfterClick(button, this);
    // The first control of the Tab order has the focus when the window opens.
    ui.Picture2->setFocus();
}

} // namespace app
