/*
 * Draws an outline-only rectangle and tells assistive technology whenever its clamped percentage
 * actually changes.
 */
#include "ui/ProgressGauge.h"

#include <algorithm>

#include <QAccessible>

#include "ui/Accessibility.h"

namespace quindo {

ProgressGauge::ProgressGauge(QColor outline, QWidget* parent) : RectShape(outline, QColor(), parent)
{
    InstallAccessibility();
}

void ProgressGauge::SetPercent(int percent)
{
    const int clamped = std::clamp(percent, 0, 100);
    // If clamping gives the same value, as with 150 when already at 100, no event is sent.
    if (clamped == m_percent)
        return;
    m_percent = clamped;
    QAccessibleValueChangeEvent event(this, m_percent);
    QAccessible::updateAccessibility(&event);
}

}  // namespace quindo
