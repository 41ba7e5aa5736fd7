#include "ui/ClickLabel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace quindo {

ClickLabel::ClickLabel(QWidget* parent) : QLabel(parent)
{
    setMouseTracking(true);
    setFrameStyle(QFrame::NoFrame);
}

void ClickLabel::SetPicture(const QString& resourcePath)
{
    m_picture = resourcePath;
    RenderPicture();
}

void ClickLabel::RenderPicture()
{
    if (m_picture.isEmpty() || width() <= 0 || height() <= 0)
        return;
    QSvgRenderer renderer(m_picture);
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap(size() * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size())));
    painter.end();
    setPixmap(pixmap);
}

void ClickLabel::SetBorder(bool singleLine)
{
    if (singleLine == HasBorder())
        return;
    setFrameStyle(singleLine ? (QFrame::Box | QFrame::Plain) : QFrame::NoFrame);
    setLineWidth(1);
}

bool ClickLabel::HasBorder() const
{
    return frameShape() == QFrame::Box;
}

void ClickLabel::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    emit Pressed();
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    const bool over = rect().contains(event->position().toPoint());
    emit Released();
    if (over)
        emit Clicked();
}

void ClickLabel::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    emit PointerMoved();
}

void ClickLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    RenderPicture();
}

}  // namespace quindo
