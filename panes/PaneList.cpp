#include "panes/PaneList.h"

#include <QItemSelectionModel>
#include <QMouseEvent>

namespace quindo {

namespace {
// Merging as names arrive would cost a pass over the whole list each time;
// batching them this long keeps a large listing linear while the list still
// fills visibly.
constexpr int kMergeDelayMs = 40;
}  // namespace

PaneList::PaneList(Selection selection, QWidget* parent) : QListView(parent), m_model(this)
{
    setModel(&m_model);
    setSelectionMode(selection == Selection::Single ? QAbstractItemView::SingleSelection
                                                    : QAbstractItemView::MultiSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    viewport()->setMouseTracking(true);
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setInterval(kMergeDelayMs);
    connect(&m_flushTimer, &QTimer::timeout, this, &PaneList::Flush);
}

void PaneList::Clear()
{
    m_flushTimer.stop();
    m_model.Clear();
}

void PaneList::AddItem(std::string raw)
{
    m_model.Append(raw);
    if (!m_flushTimer.isActive())
        m_flushTimer.start();
}

void PaneList::Flush()
{
    m_flushTimer.stop();
    if (!m_model.HasPending())
        return;
    std::vector<int> selected;
    for (const QModelIndex& index : selectionModel()->selectedIndexes())
        selected.push_back(index.row());
    const int current = currentIndex().isValid() ? currentIndex().row() : -1;

    const std::vector<int> moved = m_model.MergePending();

    QItemSelection restored;
    for (int row : selected) {
        const QModelIndex index = m_model.index(moved[static_cast<std::size_t>(row)]);
        restored.select(index, index);
    }
    if (!restored.isEmpty())
        selectionModel()->select(restored, QItemSelectionModel::Select);
    if (current >= 0)
        selectionModel()->setCurrentIndex(m_model.index(moved[static_cast<std::size_t>(current)]),
                                          QItemSelectionModel::NoUpdate);
}

int PaneList::Count()
{
    Flush();
    return m_model.rowCount();
}

QString PaneList::Text(int row)
{
    Flush();
    return m_model.Text(row);
}

std::string PaneList::Raw(int row)
{
    Flush();
    return m_model.Raw(row);
}

bool PaneList::IsSelected(int row)
{
    Flush();
    return selectionModel()->isSelected(m_model.index(row));
}

void PaneList::SetSelected(int row, bool selected)
{
    Flush();
    selectionModel()->select(m_model.index(row),
                             selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
}

int PaneList::SelectedRow()
{
    Flush();
    const QModelIndexList rows = selectionModel()->selectedIndexes();
    return rows.isEmpty() ? -1 : rows.first().row();
}

int PaneList::CurrentRow()
{
    Flush();
    return currentIndex().isValid() ? currentIndex().row() : -1;
}

QString PaneList::CurrentText()
{
    const int row = CurrentRow();
    return row < 0 ? QString() : m_model.Text(row);
}

void PaneList::ClearCurrent()
{
    Flush();
    selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

void PaneList::SetDragging(bool dragging)
{
    m_dragging = dragging;
}

void PaneList::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging) {
        emit DragMoved(event->globalPosition().toPoint());
        return;
    }
    emit PointerMoved();
    QListView::mouseMoveEvent(event);
}

// A press is reported before the list handles it, so a drag can start from
// the selection as it stood; the list then toggles the item as for any click.
void PaneList::mousePressEvent(QMouseEvent* event)
{
    Flush();
    emit Pressed(event->globalPosition().toPoint());
    QListView::mousePressEvent(event);
}

void PaneList::mouseReleaseEvent(QMouseEvent* event)
{
    QListView::mouseReleaseEvent(event);
    emit Released(event->globalPosition().toPoint());
}

bool PaneList::AnySelected()
{
    const int count = Count();
    for (int row = 0; row < count; ++row)
        if (IsSelected(row))
            return true;
    return false;
}

}  // namespace quindo
