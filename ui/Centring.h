#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace quindo {

// How a window's top-left corner is found from the screen and the window's
// outer size (frame and caption included), counted in whole twips.
enum class CentringRule {
    // (screen − window) / 2 on each axis: the main window and the directory-name dialogs.
    ByDifference,
    // screen / 2 − window / 2, each half with the remainder dropped before the
    // subtraction, so an odd width may stand a twip to the right: the login
    // dialog and the information window.
    ByHalves,
};

// The top-left corner, in pixels, that centres a window of this outer size on the screen.
QPoint CentredOn(QRect screen, QSize outer, CentringRule rule);

// Centres `window` on the primary screen by its outer size at its first showing.
// Under a window manager the frame is only known once the window is mapped: the
// window is centred again, once, when its outer size is first seen to differ
// from the one it was centred by, at the latest on its first activation.
void CentreAtFirstShowing(QWidget& window, CentringRule rule);

}  // namespace quindo
