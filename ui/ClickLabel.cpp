#include "ui/ClickLabel.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include "ui/Accessibility.h"
#include "ui/InputKind.h"

namespace quindo {

ClickLabel::ClickLabel(QWidget* parent) : QLabel(parent)
{
    setMouseTracking(true);
    setFrameStyle(QFrame::NoFrame);
    InstallAccessibility();
    WatchPresses();
}

void ClickLabel::SetPicture(const QString& resourcePath)
{
    m_picture = resourcePath;
    // A control not shown yet is rendered by the resize event Qt sends when it
    // first shows, in its final size: rendering here too drew every picture of
    // the main window twice at start, the first time in a size never shown.
    if (!testAttribute(Qt::WA_PendingResizeEvent))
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

void ClickLabel::MakeCommand(KeyFocus focus)
{
    m_command = true;
    setFocusPolicy(focus == KeyFocus::Tab ? Qt::TabFocus : Qt::NoFocus);
}

void ClickLabel::Trigger()
{
    if (isEnabled())
        emit Triggered();
}

void ClickLabel::TriggerLater()
{
    QMetaObject::invokeMethod(this, &ClickLabel::Trigger, Qt::QueuedConnection);
}

void ClickLabel::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (!m_command || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier
        || (key != Qt::Key_Space && key != Qt::Key_Return && key != Qt::Key_Enter)) {
        QLabel::keyPressEvent(event);
        return;
    }
    event->accept();
    if (!event->isAutoRepeat())
        Trigger();
}

void ClickLabel::focusInEvent(QFocusEvent* event)
{
    QLabel::focusInEvent(event);
    // Qt's own moves of the focus (the focused control was disabled or hidden)
    // give the Tab reason too: after a click they are none of the user's doing.
    // A focus coming back (the window active again, a command over) keeps its mark.
    const Qt::FocusReason reason = event->reason();
    if (LastPressWasMouse() || reason == Qt::MouseFocusReason)
        m_keyFocus = false;
    else if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason)
        m_keyFocus = true;
    update();
}

void ClickLabel::focusOutEvent(QFocusEvent* event)
{
    QLabel::focusOutEvent(event);
    update();
}

void ClickLabel::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    if (!ShowsFocusMark())
        return;
    // Black under yellow dashes: seen on the dark red window and on the white
    // of the cancel button alike.
    QPainter painter(this);
    const QRect mark = rect().adjusted(1, 1, -2, -2);
    painter.setPen(QPen(Qt::black, 2));
    painter.drawRect(mark);
    painter.setPen(QPen(QColor(255, 255, 0), 2, Qt::DashLine));
    painter.drawRect(mark);
}

void ClickLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    RenderPicture();
}

}  // namespace quindo
