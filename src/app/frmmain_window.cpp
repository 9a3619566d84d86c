// The window itself, beyond what frmmain.ui holds: its frame, icon, lamp pictures and the
// control that has the focus when it opens.

#include "frmmain.h"
#include "lamp_pictures.h"
#include "program_icon.h"

#include <QGroupBox>
#include <QPaintEvent>
#include <QScreen>
#include <QStyle>

namespace {

// Skips a frame's paint event when the region to repaint lies inside its border, away from its
// caption: there the frame paints nothing but the background that its style sheet gives, which
// Qt has already filled in before the event. Drawing the frame would lay out its caption's text
// again, the largest part of a polling tick's repaint, for pixels that do not change.
class FrameInteriorRepaint : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        auto *frame = static_cast<QGroupBox *>(watched);
        // The groove is 2 pixels wide and starts 6 below the top; the caption sits in the
        // band above the groove's inner edge, one line of the frame's face high.
        constexpr int kBorder = 2;
        constexpr int kGrooveTop = 6;
        const int caption = std::max(kGrooveTop + kBorder, frame->fontMetrics().height());
        const QRect interior = frame->rect().adjusted(kBorder, caption, -kBorder, -kBorder);
        return interior.contains(static_cast<QPaintEvent *>(event)->region().boundingRect());
    }
};

} // namespace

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

    // The lists open with no entry selected, their fields showing the usual port and rate;
    // start-up then selects the stored ones.
    ui.Combo1->setEditText(QStringLiteral("COM4"));
    ui.Combo2->setEditText(QStringLiteral("19200"));

    auto *interiorRepaint = new FrameInteriorRepaint(this);
    for (QGroupBox *frame : findChildren<QGroupBox *>())
        frame->installEventFilter(interiorRepaint);
    // The first control of the Tab order has the focus when the window opens.
    ui.Picture2->setFocus();
}
