#pragma once

#include <QCursor>
#include <QObject>
#include <QPoint>

namespace quindo {

class ClickLabel;
class Main;
class PaneList;

// Dragging the selected files of a file list onto the other file list, which
// transfers them, or onto the trash image under their own list, which deletes
// them. The drag is the main window's own: the pressed list keeps the mouse,
// its drag icon is the pointer, and drag-over and drop go to the control under
// the pointer. Also the pressed look of the arrows and trash images.
class DragAndDrop : public QObject {
    Q_OBJECT
public:
    enum class Icon { Drag, Drop };

    explicit DragAndDrop(Main& main);

    // The list being dragged, or none.
    PaneList* Source() const { return m_source; }
    Icon DragIcon(const PaneList* list) const;

    // What the toolkit delivers during a drag, public so that tests can play it.
    void BeginDrag(PaneList& list);
    void DragOver(QPoint globalPosition);
    void Drop(QPoint globalPosition);

private:
    enum class Role { Neutral, Target, Ignores };
    struct Place {
        Role role;
        QWidget* control;
    };

    Place PlaceAt(QPoint globalPosition) const;
    // The file list whose text must equal the source's for the target to accept it.
    PaneList* AcceptedAs(QWidget* target) const;
    void SetIcon(PaneList* list, Icon icon);
    void FinishDrag();
    void PressLook(ClickLabel* picture);

    Main& m_main;
    // The pointers drawn from the pictures of the hidden Drag and Drop images.
    const QCursor m_dragPointer;
    const QCursor m_dropPointer;
    PaneList* m_source = nullptr;
    Icon m_localIcon = Icon::Drag;
    Icon m_remoteIcon = Icon::Drag;
};

}  // namespace quindo
