#include "frame_repaint.h"

#include <QFrame>
#include <QGroupBox>
#include <QPaintEvent>

namespace app {

namespace {

// The groove the window's style sheet gives a group box: 2 pixels wide, 6 below the top.
constexpr int kGroove = 2;
constexpr int kGrooveTop = 6;

class InteriorRepaintFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        const auto *frame = static_cast<QGroupBox *>(watched);
        // The caption sits in the band above the groove's inner edge, one line of the frame's
        // face high.
        const int caption = std::max(kGrooveTop + kGroove, frame->fontMetrics().height());
        const QRect interior = frame->rect().adjusted(kGroove, caption, -kGroove, -kGroove);
        return interior.contains(static_cast<QPaintEvent *>(event)->region().boundingRect());
    }
};

class AllRepaintFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *, QEvent *event) override { return event->type() == QEvent::Paint; }
};

} // namespace

void skipInteriorRepaints(QGroupBox *frame, QObject *owner)
{
    frame->installEventFilter(new InteriorRepaintFilter(owner));
}

void skipRepaints(QFrame *frameless, QObject *owner)
{
    Q_ASSERT(frameless->frameShape() == QFrame::NoFrame);
    frameless->installEventFilter(new AllRepaintFilter(owner));
}

} // namespace app
