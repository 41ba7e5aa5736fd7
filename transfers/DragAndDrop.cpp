#include "transfers/DragAndDrop.h"

#include "ui/ClickLabel.h"
#include "app/Main.h"
#include "panes/PaneList.h"

#include <QGroupBox>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace quindo {

namespace {

// The layout's drag pictures are 32 x 32 whatever size their hidden labels
// were given, so the pointer is drawn from the picture itself; its hot spot is
// where the hand points: the top corner of the page it holds, the fingertips
// that let the page fall.
constexpr int kPointerSize = 32;

QCursor Pointer(const QString& picture, QPoint hotSpot)
{
    QPixmap pixmap(kPointerSize, kPointerSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QSvgRenderer(picture).render(&painter, QRectF(0, 0, kPointerSize, kPointerSize));
    painter.end();
    return QCursor(pixmap, hotSpot.x(), hotSpot.y());
}

}  // namespace

DragAndDrop::DragAndDrop(Main& main)
    : m_main(main), m_dragPointer(Pointer(QStringLiteral(":/images/drag.svg"), QPoint(6, 2))),
      m_dropPointer(Pointer(QStringLiteral(":/images/drop.svg"), QPoint(16, 18)))
{
    for (PaneList* list : {main.LocalFiles, main.RemoteFiles}) {
        connect(list, &PaneList::Pressed, this, [this, list] {
            if (list == m_main.LocalFiles ? m_main.SelLocal() : m_main.SelRemote())
                BeginDrag(*list);
        });
        connect(list, &PaneList::DragMoved, this, &DragAndDrop::DragOver);
        connect(list, &PaneList::Released, this, [this, list](QPoint position) {
            if (m_source == list)
                Drop(position);
        });
        connect(list, &PaneList::DragAbandoned, this, &DragAndDrop::FinishDrag);
    }
    for (ClickLabel* picture : {main.HaciaLocal, main.HaciaRemoto, main.BorrarLocal, main.BorrarRemoto})
        PressLook(picture);
}

void DragAndDrop::PressLook(ClickLabel* picture)
{
    connect(picture, &ClickLabel::Pressed, this, [picture] { picture->SetBorder(true); });
    connect(picture, &ClickLabel::Released, this, [picture] { picture->SetBorder(false); });
}

DragAndDrop::Icon DragAndDrop::DragIcon(const PaneList* list) const
{
    return list == m_main.LocalFiles ? m_localIcon : m_remoteIcon;
}

void DragAndDrop::SetIcon(PaneList* list, Icon icon)
{
    (list == m_main.LocalFiles ? m_localIcon : m_remoteIcon) = icon;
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
    if (!m_source)
        return;
    m_source->SetDragging(false);
    m_source->viewport()->unsetCursor();
    m_source = nullptr;
}

DragAndDrop::Place DragAndDrop::PlaceAt(QPoint globalPosition) const
{
    QWidget* hit = m_main.childAt(m_main.mapFromGlobal(globalPosition));
    if (!m_main.rect().contains(m_main.mapFromGlobal(globalPosition)))
        return {Role::Ignores, nullptr};
    if (!hit)
        return {Role::Neutral, &m_main};
    // A list's viewport or scroll bar stands for the list itself.
    while (hit->parentWidget() != &m_main && hit->parentWidget() != m_main.Local
           && hit->parentWidget() != m_main.Remote)
        hit = hit->parentWidget();
    if (hit == m_main.Local || hit == m_main.Remote || hit == m_main.LocalDirectories
        || hit == m_main.RemoteDirectories)
        return {Role::Neutral, hit};
    if (AcceptedAs(hit))
        return {Role::Target, hit};
    return {Role::Ignores, hit};
}

PaneList* DragAndDrop::AcceptedAs(QWidget* target) const
{
    if (target == m_main.RemoteFiles || target == m_main.BorrarLocal)
        return m_main.LocalFiles;
    if (target == m_main.LocalFiles || target == m_main.BorrarRemoto)
        return m_main.RemoteFiles;
    return nullptr;
}

void DragAndDrop::DragOver(QPoint globalPosition)
{
    if (!m_source)
        return;
    const Place place = PlaceAt(globalPosition);
    if (place.role == Role::Neutral) {
        SetIcon(m_source, Icon::Drag);
    } else if (place.role == Role::Target && place.control->isEnabled()) {
        PaneList* accepted = AcceptedAs(place.control);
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
    if (place.role != Role::Target || !place.control->isEnabled()
        || source->CurrentText() != AcceptedAs(place.control)->CurrentText()) {
        FinishDrag();
        return;
    }
    // The operation runs to its end before the drag is finished or the source's text cleared.
    if (place.control == m_main.RemoteFiles) {
        m_main.UploadSelected();
    } else if (place.control == m_main.LocalFiles) {
        m_main.DownloadSelected();
    } else {
        if (place.control == m_main.BorrarRemoto)
            m_main.DeleteRemoteFiles();
        else
            m_main.DeleteLocalFiles();
        source->ClearCurrent();
    }
    FinishDrag();
}

}  // namespace quindo
