#pragma once

#include <QPoint>
#include <QSize>

namespace quindo {

// Top-left corner that centres a window on the screen, in pixels. Each size
// is taken in whole twips and halved on its own with the remainder dropped,
// then the halves are subtracted, so an odd width may stand a twip to the right.
QPoint CentredByHalves(QSize screen, QSize window);

}  // namespace quindo
