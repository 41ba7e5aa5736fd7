#include "panes/PaneList.h"

#include "app/Windows1252.h"

#include <QItemSelectionModel>
#include <QMouseEvent>

#include <algorithm>

namespace quindo {

namespace {
// Merging as names arrive would cost a pass over the whole list each time;
// batching them this long keeps a large listing linear while the list still
// fills visibly.
constexpr int kMergeDelayMs = 40;
}  // namespace

int PaneListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant PaneListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    return At(index.row()).text;
}

void PaneListModel::Clear()
{
    beginResetModel();
    m_rows.clear();
    m_pending.clear();
    endResetModel();
}

std::vector<int> PaneListModel::MergePending()
{
    std::stable_sort(m_pending.begin(), m_pending.end(),
                     [](const Entry& a, const Entry& b) { return a.key < b.key; });
    std::vector<Entry> merged;
    merged.reserve(m_rows.size() + m_pending.size());
    std::vector<int> newPosition(m_rows.size());
    std::size_t old = 0;
    std::size_t added = 0;
    while (old < m_rows.size() || added < m_pending.size()) {
        // On equal keys the older entry stays first.
        const bool takeOld = added == m_pending.size()
                             || (old < m_rows.size() && !(m_pending[added].key < m_rows[old].key));
        if (takeOld) {
            newPosition[old] = static_cast<int>(merged.size());
            merged.push_back(std::move(m_rows[old++]));
        } else {
            merged.push_back(std::move(m_pending[added++]));
        }
    }
    beginResetModel();
    m_rows = std::move(merged);
    m_pending.clear();
    endResetModel();
    return newPosition;
}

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
    QString text = QString::fromStdString(DisplayName(raw));
    QString key = text.toCaseFolded();
    m_model.Append({std::move(raw), std::move(text), std::move(key)});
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
    return m_model.At(row).text;
}

std::string PaneList::Raw(int row)
{
    Flush();
    return m_model.At(row).raw;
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
    return row < 0 ? QString() : m_model.At(row).text;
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

}  // namespace quindo
