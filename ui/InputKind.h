#pragma once

namespace quindo {

// Starts watching the application's presses; again is harmless.
void WatchPresses();

// Whether the user's last press was a mouse button's rather than a key's.
// Qt moves the focus on its own (to the next Tab stop when the focused control
// is disabled or hidden) with the same reason as the Tab key; after a click,
// such a focus is none the user chose. False until something is pressed.
bool LastPressWasMouse();

}  // namespace quindo
