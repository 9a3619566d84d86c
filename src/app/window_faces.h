#pragma once

namespace app {

// The window asks for the faces of a Chinese Windows desktop: "宋体" (SimSun) as its default
// face and for the value boxes and the query buttons, "Arial" and "Perpetua Titling MT" for the
// value panel's captions. Where a face is missing, as on any Linux desktop, a face that is
// installed there and draws the same captions stands in for it. Call once before the first
// widget is created; calling again changes nothing.
void useStandInFaces();

} // namespace app
