/*
 * Swallows the paint events of labels that lie wholly behind an opaque one, so that they are not
 * drawn for nothing. One filter, a child of the owner, watches each lamp. Which pictures are
 * opaque is worked out once at construction, while stacking, visibility and geometry are read at
 * each paint.
 */
#include "covered_lamps.h"

#include <QEvent>
#include <QImage>
#include <QLabel>

namespace app {

namespace {

// The label's picture covers every pixel of the label, each of them opaque.
bool fillsWithOpaquePicture(const QLabel *label)
{
    const QImage image = label->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    // A frame or margin would leave part of the label outside the picture, hence the contents
    // check.
    if (image.isNull() || image.size() != label->size() || label->contentsRect() != label->rect())
        return false;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) != 255)
                return false;
        }
    }
    return true;
}

class CoveredLampFilter : public QObject
{
public:
    CoveredLampFilter(const QList<QLabel *> &lamps, QObject *owner)
        : QObject(owner)
        , m_lamps(lamps)
    {
        // Pictures and sizes must be final by now, as later changes are not seen.
        for (QLabel *lamp : lamps) {
            if (fillsWithOpaquePicture(lamp))
                m_opaque.append(lamp);
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        const auto *lamp = static_cast<QWidget *>(watched);
        const QWidget *front = frontLamp(lamp->parentWidget());
        // True stops the event. Both geometries are in the shared parent's coordinates, so they
        // compare directly.
        return front && front != lamp && m_opaque.contains(front)
               && front->geometry().contains(lamp->geometry());
    }

private:
    // The lamp nearest the top of its parent's stacking order (the last of its children).
    const QWidget *frontLamp(const QWidget *parent) const
    {
        const QObjectList &children = parent->children();
        for (auto child = children.crbegin(); child != children.crend(); ++child) {
            // A hidden front lamp ends the search with null, and every lamp under that parent then
            // paints.
            if (auto *label = qobject_cast<QLabel *>(*child); label && m_lamps.contains(label))
                return label->isVisible() ? label : nullptr;
        }
        return nullptr;
    }

    QList<QLabel *> m_lamps;
    QList<const QWidget *> m_opaque;
};

} // namespace

void skipCoveredLampRepaints(const QList<QLabel *> &lamps, QObject *owner)
{
    auto *filter = new CoveredLampFilter(lamps, owner);
    for (QLabel *lamp : lamps)
        lamp->installEventFilter(filter);
}

} // namespace app
