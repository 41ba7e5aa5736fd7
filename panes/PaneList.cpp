#include "panes/PaneList.h"

#include <algorithm>
#include <utility>

#include <QApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace quindo {

namespace {
// Merging as names arrive would cost a pass over the whole list each time;
// batching them this long keeps a large listing linear while the list still
// fills visibly.
constexpr int kMergeDelayMs = 40;

// The style marks the current entry of a focused list with a frame too pale
// to find on white (1.7:1); this one is black, whatever the entry's colours
// around it (21:1 on white, over 5:1 on the selection's blue).
class CurrentEntryDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem plain = option;
        plain.state &= ~QStyle::State_HasFocus;
        QStyledItemDelegate::paint(painter, plain, index);
        if (!(option.state & QStyle::State_HasFocus))
            return;
        painter->save();
        painter->setPen(QPen(Qt::black, 1));
        painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
        painter->restore();
    }
};

}  // namespace

PaneList::PaneList(Selection selection, QWidget* parent) : QListView(parent), m_selection(selection), m_model(this)
{
    setModel(&m_model);
    setSelectionMode(selection == Selection::Single ? QAbstractItemView::SingleSelection
                                                    : QAbstractItemView::MultiSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    setItemDelegate(new CurrentEntryDelegate(this));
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

void PaneList::AddItem(std::string_view raw)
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
    if (!restored.isEmpty()) {
        selectionModel()->select(restored, QItemSelectionModel::Select);
        JoinSelectedRuns();
    }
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
    JoinSelectedRuns();
}

// The selection model keeps one range per entry selected on its own and never
// joins neighbours, and each later change compares the old and new range
// lists, so a batch unselecting 1,000 files one by one spent a quarter of its
// time there. Joined, a run of selected entries is one range however it was
// picked.
void PaneList::JoinSelectedRuns()
{
    const QItemSelection ranges = selectionModel()->selection();
    std::vector<std::pair<int, int>> runs;
    runs.reserve(static_cast<std::size_t>(ranges.size()));
    for (const QItemSelectionRange& range : ranges)
        runs.emplace_back(range.top(), range.bottom());
    std::sort(runs.begin(), runs.end());
    std::vector<std::pair<int, int>> joined;
    for (const auto& [top, bottom] : runs) {
        if (!joined.empty() && top <= joined.back().second + 1)
            joined.back().second = std::max(joined.back().second, bottom);
        else
            joined.emplace_back(top, bottom);
    }
    if (joined.size() == runs.size())
        return;
    QItemSelection compact;
    for (const auto& [top, bottom] : joined)
        compact.select(m_model.index(top), m_model.index(bottom));
    selectionModel()->select(compact, QItemSelectionModel::ClearAndSelect);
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

void PaneList::SetCurrentNear(int row, const QString& text)
{
    const int count = Count();
    if (count == 0)
        return;
    int target = std::min(row, count - 1);
    for (int r = 0; r < count; ++r) {
        if (m_model.Text(r) == text) {
            target = r;
            break;
        }
    }
    selectionModel()->setCurrentIndex(m_model.index(target), QItemSelectionModel::NoUpdate);
    scrollTo(m_model.index(target));
}

void PaneList::SetDragging(bool dragging)
{
    m_dragging = dragging;
}

void PaneList::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging) {
        if ((event->position().toPoint() - m_pressPosition).manhattanLength() >= QApplication::startDragDistance())
            m_dragMoved = true;
        emit DragMoved(event->globalPosition().toPoint());
        return;
    }
    emit PointerMoved();
    // In a toggle list a click toggles the one entry under it; the view would
    // toggle every entry the pointer passes while the button is held.
    if (m_selection == Selection::Toggle && event->buttons() != Qt::NoButton)
        return;
    QListView::mouseMoveEvent(event);
}

// A toggle list toggles the entry under a press at once, unless the press
// began a drag: then the release tells whether it was a click after all.
void PaneList::mousePressEvent(QMouseEvent* event)
{
    Flush();
    emit Pressed(event->globalPosition().toPoint());
    if (m_selection == Selection::Single) {
        QListView::mousePressEvent(event);
        return;
    }
    event->accept();
    m_pressPosition = event->position().toPoint();
    m_dragMoved = false;
    if (!m_dragging)
        Toggle(m_pressPosition);
}

void PaneList::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_selection == Selection::Single) {
        QListView::mouseReleaseEvent(event);
        emit Released(event->globalPosition().toPoint());
        return;
    }
    event->accept();
    const bool inPlace =
        (event->position().toPoint() - m_pressPosition).manhattanLength() < QApplication::startDragDistance();
    if (m_dragging && !m_dragMoved && inPlace) {
        emit DragAbandoned();
        Toggle(m_pressPosition);
        return;
    }
    emit Released(event->globalPosition().toPoint());
}

void PaneList::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (m_selection == Selection::Single) {
        event->accept();
        emit DoubleClicked();
        return;
    }
    QListView::mouseDoubleClickEvent(event);
}

void PaneList::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (m_selection != Selection::Single || !enter) {
        QListView::keyPressEvent(event);
        return;
    }
    event->accept();
    Flush();
    if (currentIndex().isValid())
        selectionModel()->select(currentIndex(), QItemSelectionModel::ClearAndSelect);
    emit ReturnPressed();
}

void PaneList::Toggle(QPoint position)
{
    const QModelIndex index = indexAt(position);
    if (!index.isValid())
        return;
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::Toggle);
    JoinSelectedRuns();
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
