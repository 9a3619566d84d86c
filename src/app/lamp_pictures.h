#pragma once

#include "lamp.h"

#include <QImage>

namespace app {

// The 16 x 16 picture of a status lamp, pixel for pixel (Format_ARGB32, not premultiplied):
// a disc 14 pixels across with a 1-pixel outline and a 2 x 2 highlight. The red lamp is
// transparent outside the disc, so that a lamp stacked behind it shows through its corners;
// the yellow and the green lamp are opaque.
QImage lampPicture(Lamp lamp);

} // namespace app
