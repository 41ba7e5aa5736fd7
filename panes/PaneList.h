#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <QListView>
#include <QTimer>

#include "panes/PaneListModel.h"

namespace quindo {

// A sorted list of bare names, in alphabetical order without regard to case
// whatever the order of adding, duplicates allowed. Names added one by one
// (a listing of 100,000 names arrives that way) are collected and merged in
// batches, so adding never costs a re-sort or a shift of the whole list.
class PaneList : public QListView {
    Q_OBJECT
public:
    enum class Selection { Single, Toggle };
    explicit PaneList(Selection selection, QWidget* parent = nullptr);

    void Clear();
    void AddItem(std::string_view raw);
    int Count();
    QString Text(int row);
    std::string Raw(int row);
    bool IsSelected(int row);
    bool AnySelected();
    void SetSelected(int row, bool selected);
    int SelectedRow();      // single-selection lists: the selected row, -1 for none
    int CurrentRow();       // the item last clicked, -1 for none
    QString CurrentText();  // the text of the current item, empty for none
    void ClearCurrent();
    // Makes current, without touching the selection, the entry showing `text`,
    // or when none does the one now at `row` (the last when the list got shorter).
    void SetCurrentNear(int row, const QString& text);

    // While the list is dragged, pointer movement is reported as DragMoved.
    void SetDragging(bool dragging);

signals:
    void PointerMoved();
    // Reported before the list handles the press, so that a drag can start
    // from the selection as it stood.
    void Pressed(QPoint globalPosition);
    void Released(QPoint globalPosition);
    void DragMoved(QPoint globalPosition);
    // A press that began a drag ended without the pointer leaving the drag
    // distance: it was a click, and the release is not reported.
    void DragAbandoned();
    // A double-click anywhere in a single-selection list, on an entry or not;
    // the view itself does nothing with it, since the list is usually refilled.
    void DoubleClicked();
    // Return or Enter in a single-selection list, which selects the current
    // entry first: entering it from the keyboard as a double-click does.
    void ReturnPressed();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Flush();
    void Toggle(QPoint position);
    void JoinSelectedRuns();

    const Selection m_selection;
    PaneListModel m_model;
    QTimer m_flushTimer;
    bool m_dragging = false;
    // Where the last press on a toggle list was, and whether a drag begun by
    // it has since moved past the drag distance.
    QPoint m_pressPosition;
    bool m_dragMoved = false;
};

}  // namespace quindo
