#include "lamp_pictures.h"

#include <QPainter>

// Provisional artwork: a filled disc in the lamp's colour.
QImage lampPicture(Lamp lamp)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    const QColor fill = lamp == Lamp::NotConnected ? QColor(0xFF0000)
                        : lamp == Lamp::Yellow     ? QColor(0xFAEE02)
                                                   : QColor(0x28FA02);
    p.setPen(Qt::black);
    p.setBrush(fill);
    p.drawEllipse(1, 1, 13, 13);
    return image;
}
