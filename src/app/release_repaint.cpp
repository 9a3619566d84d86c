#include "release_repaint.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

namespace app {

namespace {

class ReleaseRepaintFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::MouseButtonRelease)
            return false;
        auto *button = static_cast<QAbstractButton *>(watched);
        if (!button->isDown() || !button->updatesEnabled())
            return false;
        // A widget whose updates are off ignores repaint(); turning them on again asks for
        // an ordinary repaint of the whole button.
        button->setUpdatesEnabled(false);
        QTimer::singleShot(0, button, [button = QPointer<QAbstractButton>(button)] {
            if (button)
                button->setUpdatesEnabled(true);
        });
        return false;
    }
};

} // namespace

void repaintReleaseAfterClick(QAbstractButton *button, QObject *owner)
{
    button->installEventFilter(new ReleaseRepaintFilter(owner));
}

} // namespace app
