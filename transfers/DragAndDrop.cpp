/*
 * Runs the window's own drag between file lists. BeginDrag records the source list and sets its
 * pointer. DragOver resolves the control under the pointer through PlaceAt and switches the icon
 * when the target accepts. Drop checks the same acceptance rule and runs the matching action, and
 * FinishDrag always ends the drag. The pointers are drawn once, when the object is built.
 */
#include "transfers/DragAndDrop.h"

#include <QGroupBox>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include "panes/PaneList.h"
#include "ui/ClickLabel.h"

namespace quindo {

namespace {

// The layout's drag pictures are 32 x 32 whatever size their hidden labels
// were given, so the pointer is drawn from the picture itself; its hot spot is
// where the hand points: the top corner of the page it holds, the fingertips
// that let the page fall.
constexpr int kPointerSize = 32;

// Draws the SVG into a transparent 32 by 32 pixmap and uses it as the cursor; the hot spot is
// measured in that pixmap's pixels.
QCursor Pointer(const QString& picture, QPoint hotSpot)
{
    QPixmap pixmap(kPointerSize, kPointerSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QSvgRenderer(picture).render(&painter, QRectF(0, 0, kPointerSize, kPointerSize));
    // The painter is ended before the pixmap becomes a cursor.
    painter.end();
    return QCursor(pixmap, hotSpot.x(), hotSpot.y());
}

}  // namespace

DragAndDrop::DragAndDrop(QWidget& window, Controls controls, Actions actions)
    : m_window(window), m_controls(controls), m_actions(std::move(actions)),
      m_dragPointer(Pointer(QStringLiteral(":/images/drag.svg"), QPoint(6, 2))),
      m_dropPointer(Pointer(QStringLiteral(":/images/drop.svg"), QPoint(16, 18)))
{ }

void DragAndDrop::OnListPressed(PaneList& list)
{
    // A press on a list with nothing selected starts no drag.
    if (list.AnySelected())
        BeginDrag(list);
}

void DragAndDrop::OnListReleased(PaneList& list, QPoint globalPosition)
{
    // A release on any list other than the drag's source is ignored.
    if (m_source == &list)
        Drop(globalPosition);
}

DragAndDrop::Icon DragAndDrop::DragIcon(const PaneList* list) const
{
    // Any list other than LocalFiles, null included, reads the remote icon.
    return list == m_controls.LocalFiles ? m_localIcon : m_remoteIcon;
}

void DragAndDrop::SetIcon(PaneList* list, Icon icon)
{
    (list == m_controls.LocalFiles ? m_localIcon : m_remoteIcon) = icon;
    // Only the source's viewport shows the change; for other lists the icon is recorded and
    // nothing else.
    if (list == m_source)
        list->viewport()->setCursor(icon == Icon::Drag ? m_dragPointer : m_dropPointer);
}

void DragAndDrop::BeginDrag(PaneList& list)
{
    m_source = &list;
    SetIcon(&list, Icon::Drag);
    list.SetDragging(true);
}

void DragAndDrop::FinishDrag()
{
    // Without a drag this does nothing, so a second call after Drop has no effect.
    if (!m_source)
        return;
    m_source->SetDragging(false);
    m_source->viewport()->unsetCursor();
    m_source = nullptr;
}

DragAndDrop::Place DragAndDrop::PlaceAt(QPoint globalPosition) const
{
    QWidget* hit = m_window.childAt(m_window.mapFromGlobal(globalPosition));
    // Points outside the window ignore the drag, whatever childAt found.
    if (!m_window.rect().contains(m_window.mapFromGlobal(globalPosition)))
        return {Role::Ignores, nullptr};
    // Inside the window but over no child, the drag icon is reset.
    if (!hit)
        return {Role::Neutral, &m_window};
    // A list's viewport or scroll bar stands for the list itself.
    while (hit->parentWidget() != &m_window && hit->parentWidget() != m_controls.Local
           && hit->parentWidget() != m_controls.Remote)
        hit = hit->parentWidget();
    // Group boxes and directory lists are neutral ground, never targets.
    if (hit == m_controls.Local || hit == m_controls.Remote || hit == m_controls.LocalDirectories
        || hit == m_controls.RemoteDirectories)
        return {Role::Neutral, hit};
    if (AcceptedAs(hit))
        return {Role::Target, hit};
    // Any other control ignores the drag, and DragOver leaves the icon as it was.
    return {Role::Ignores, hit};
}

PaneList* DragAndDrop::AcceptedAs(QWidget* target) const
{
    // A drop on RemoteFiles or on the local trash accepts the local files; LocalFiles or the
    // remote trash accepts the remote ones.
    if (target == m_controls.RemoteFiles || target == m_controls.BorrarLocal)
        return m_controls.LocalFiles;
    if (target == m_controls.LocalFiles || target == m_controls.BorrarRemoto)
        return m_controls.RemoteFiles;
    return nullptr;
}

void DragAndDrop::DragOver(QPoint globalPosition)
{
    if (!m_source)
        return;
    const Place place = PlaceAt(globalPosition);
    // Over neutral ground the icon goes back to Drag; over a control that ignores the drag, or a
    // disabled target, it stays as it was.
    if (place.role == Role::Neutral) {
        SetIcon(m_source, Icon::Drag);
    } else if (place.role == Role::Target && place.control->isEnabled()) {
        PaneList* accepted = AcceptedAs(place.control);
        // The Drop icon is set only when the source's current text equals that of the list the
        // target accepts.
        if (m_source->CurrentText() == accepted->CurrentText())
            SetIcon(accepted, Icon::Drop);
    }
}

void DragAndDrop::Drop(QPoint globalPosition)
{
    if (!m_source)
        return;
    const Place place = PlaceAt(globalPosition);
    PaneList* source = m_source;
    // A drop anywhere but an enabled, accepting target ends the drag without any action.
    if (place.role != Role::Target || !place.control->isEnabled()
        || source->CurrentText() != AcceptedAs(place.control)->CurrentText()) {
        FinishDrag();
        return;
    }
    // The operation runs to its end before the drag is finished or the source's text cleared.
    if (place.control == m_controls.RemoteFiles) {
        m_actions.upload();
    } else if (place.control == m_controls.LocalFiles) {
        m_actions.download();
    } else {
        if (place.control == m_controls.BorrarRemoto)
            m_actions.deleteRemote();
        else
            m_actions.deleteLocal();
        // Only deletes clear the source's current entry; transfers leave it.
        source->ClearCurrent();
    }
    FinishDrag();
}

}  // namespace quindo
