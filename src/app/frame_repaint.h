#pragma once

// Frames that draw only their outline, spared the repaints that do not reach it.
//
// A frame's own drawing is its border and caption; its background comes from the window's
// style sheet and Qt fills it in before the frame's paint event. When a control inside a frame
// changes (a lamp, a counter), Qt repaints that region of the frame too, and the frame draws
// its border and lays out its caption's text again, clipped away: while polling, that was the
// largest part of every repaint. These filters end such paint events early.

class QFrame;
class QGroupBox;
class QObject;

namespace app {

// The group box skips repaints that lie inside its groove and below its caption.
void skipInteriorRepaints(QGroupBox *frame, QObject *owner);

// A frame without a border (QFrame::NoFrame) skips every repaint: it has nothing of its own to
// draw.
void skipRepaints(QFrame *frameless, QObject *owner);

} // namespace app
