#pragma once

// Buttons that report their click before they repaint themselves released.
//
// QAbstractButton repaints itself at once, synchronously, when the mouse button is released
// over it, and only then emits clicked(): the handler that sends a request waits for the
// button's drawing (0.3-0.4 ms here). With this filter the release paints in the next pass of
// the event loop instead, right after the handler, or as soon as a message box that the
// handler opens starts its own loop: on screen the button still comes up before anything the
// click causes can be seen.

class QAbstractButton;
class QObject;

namespace app {

void repaintReleaseAfterClick(QAbstractButton *button, QObject *owner);

} // namespace app
