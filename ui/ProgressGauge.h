#pragma once

#include "ui/RectShape.h"

namespace quindo {

// The outline of the progress bar. It looks like any other rectangle; it also
// holds the percentage shown, so that screen readers hear a progress bar with
// its value.
class ProgressGauge : public RectShape {
    Q_OBJECT
public:
    ProgressGauge(QColor outline, QWidget* parent = nullptr);

    // 0 to 100; values outside are held at the nearest end.
    void SetPercent(int percent);
    int Percent() const { return m_percent; }

private:
    int m_percent = 0;
};

}  // namespace quindo
