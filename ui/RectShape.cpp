/*
 * Paints the fill, then the outline over it, skipping any colour that is invalid.
 */
#include "ui/RectShape.h"

#include <QPainter>

namespace quindo {

RectShape::RectShape(QColor outline, QColor fill, QWidget* parent) : QWidget(parent), m_outline(outline), m_fill(fill)
{ }

void RectShape::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_fill.isValid())
        painter.fillRect(rect(), m_fill);
    if (m_outline.isValid()) {
        painter.setPen(m_outline);
        // Shrunk by one so that the right and bottom edges stay visible.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

}  // namespace quindo
