#pragma once

#include <functional>

#include <QCursor>
#include <QObject>
#include <QPoint>

class QGroupBox;

namespace quindo {

class ClickLabel;
class PaneList;

// Dragging the selected files of a file list onto the other file list, which
// transfers them, or onto the trash image under their own list, which deletes
// them. The drag is the main window's own: the pressed list keeps the mouse,
// its drag icon is the pointer, and drag-over and drop go to the control under
// the pointer. The window hands it the file lists' presses, moves and releases.
class DragAndDrop : public QObject {
    Q_OBJECT
public:
    enum class Icon { Drag, Drop };

    struct Controls {
        QGroupBox* Local;
        QGroupBox* Remote;
        PaneList* LocalDirectories;
        PaneList* RemoteDirectories;
        PaneList* LocalFiles;
        PaneList* RemoteFiles;
        ClickLabel* BorrarLocal;
        ClickLabel* BorrarRemoto;
    };
    // What a drop onto each target does.
    struct Actions {
        std::function<void()> upload;
        std::function<void()> download;
        std::function<void()> deleteLocal;
        std::function<void()> deleteRemote;
    };

    // `window` is the main window, whose controls the drag goes over.
    DragAndDrop(QWidget& window, Controls controls, Actions actions);

    // The list being dragged, or none.
    PaneList* Source() const { return m_source; }
    Icon DragIcon(const PaneList* list) const;

    // A press on a file list begins a drag when the list has a selection.
    void OnListPressed(PaneList& list);
    // A release ends the drag begun on that list with a drop where it happened.
    void OnListReleased(PaneList& list, QPoint globalPosition);
    // The press that began the drag turned out to be a click.
    void FinishDrag();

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

    QWidget& m_window;
    Controls m_controls;
    Actions m_actions;
    // The pointers drawn from the pictures of the Drag and Drop images.
    const QCursor m_dragPointer;
    const QCursor m_dropPointer;
    PaneList* m_source = nullptr;
    Icon m_localIcon = Icon::Drag;
    Icon m_remoteIcon = Icon::Drag;
};

}  // namespace quindo
