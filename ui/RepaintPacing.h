#pragma once

#include <chrono>

class QWidget;

namespace quindo {

// Holds a top-level window to at most one repaint per display frame. A batch
// of small files changes the status line, the gauge and the file list a
// thousand times a second; painting every change took a sixth of the batch,
// while a screen shows one frame in 16 ms. A repaint asked for within a frame
// of the last one happens at the end of that frame, so nothing is lost and an
// idle window still repaints at once.
void PaceRepaints(QWidget& window, std::chrono::milliseconds frame = std::chrono::milliseconds(16));

}  // namespace quindo
