#pragma once

#include "panes/PaneListModel.h"

#include <QListView>
#include <QTimer>

#include <string>
#include <vector>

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
    void AddItem(std::string raw);
    int Count();
    QString Text(int row);
    std::string Raw(int row);
    bool IsSelected(int row);
    bool AnySelected();
    void SetSelected(int row, bool selected);
    int SelectedRow();  // single-selection lists: the selected row, -1 for none
    int CurrentRow();   // the item last clicked, -1 for none
    QString CurrentText();  // the text of the current item, empty for none
    void ClearCurrent();

    // While the list is dragged, pointer movement is reported as DragMoved
    // and no longer extends the selection.
    void SetDragging(bool dragging);

signals:
    void PointerMoved();
    void Pressed(QPoint globalPosition);
    void Released(QPoint globalPosition);
    void DragMoved(QPoint globalPosition);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Flush();

    PaneListModel m_model;
    QTimer m_flushTimer;
    bool m_dragging = false;
};

}  // namespace quindo
