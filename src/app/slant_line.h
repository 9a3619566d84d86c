#pragma once

#include <QPainter>
#include <QWidget>

namespace app {

// A one-pixel line from the top-right to the bottom-left corner: the slash between the
// event counter and the send counter.
class SlantLine : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(QPen(palette().color(QPalette::WindowText), 1));
        p.drawLine(width() - 1, 0, 0, height() - 1);
    }
};

} // namespace app
