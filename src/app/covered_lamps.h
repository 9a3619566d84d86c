#pragma once

// Lamps that are not drawn while an opaque lamp lies over them.
//
// The three lamps lie stacked in one place, and bringing one to the front repaints all three:
// while polling that happens twice a tick. The yellow and the green lamp are opaque over their
// whole square, so whatever lies behind either of them cannot be seen and is not drawn. The
// red lamp is transparent in its corners, and the lamp behind it is drawn as before.

#include <QList>

class QLabel;
class QObject;

namespace app {

// lamps: picture labels, siblings in one parent, their pictures set. A lamp counts as opaque
// when its picture fills the whole label without a transparent pixel.
void skipCoveredLampRepaints(const QList<QLabel *> &lamps, QObject *owner);

} // namespace app
