/*
 * Tests DragAndDrop on a window laid out like the main window, driving it either with simulated
 * mouse events on the file lists' viewports or with direct BeginDrag, DragOver and Drop calls. The
 * fixture's constructor wires each file list's press, move, release and abandon signals to the
 * drag object. The drag object's four operations are callbacks that record the operation's name
 * and the source list's selection at the moment of the drop. Tests set up both lists with Prepare,
 * then check Operation(), the drag's source, the lists' icons and the pointer picture.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QGroupBox>
#include <QPushButton>
#include <QTest>

#include "panes/PaneList.h"
#include "tests/widgets/PaneListActions.h"
#include "tests/widgets/QtPrinters.h"
#include "tests/widgets/SubsystemFixture.h"
#include "transfers/DragAndDrop.h"
#include "ui/ClickLabel.h"

namespace quindo::testing {
namespace {

// Two pane frames side by side with a gap between them, as in the main window:
// each with its directory list, its file list and its trash image; an arrow
// picture between them and a button in the remote frame take no drop. The
// file lists hold the same two names on both sides; each row selects and
// makes current one entry per list, presses a list and releases over a place.
class DragAndDropTest : public SubsystemFixture {
protected:
    // The frames leave a gap: Local spans x 8 to 289 and Remote x 336 to 625, so the "Main" point
    // at x 312, y 100 lies on the bare window. HaciaRemoto sits in the gap lower down, at y 200 to
    // 233.
    DragAndDropTest()
    {
        host.window.setObjectName(QStringLiteral("Main"));
        host.window.resize(640, 420);
        // Each child's geometry is relative to its own frame, not to the window.
        Place(Local, 8, 64, 281, 297);
        Place(LocalDirectories, 8, 56, 209, 84);
        Place(LocalFiles, 8, 160, 209, 134);
        Place(BorrarLocal, 232, 192, 32, 32);
        Place(Remote, 336, 64, 289, 297);
        Place(RemoteDirectories, 8, 40, 217, 100);
        Place(RemoteCD, 232, 60, 50, 25);
        Place(RemoteFiles, 8, 160, 217, 134);
        Place(BorrarRemoto, 240, 192, 32, 32);
        Place(HaciaRemoto, 296, 200, 33, 33);
        // Only the two file lists are wired, so the directory lists never start a drag.
        for (PaneList* list : {LocalFiles, RemoteFiles}) {
            QObject::connect(list, &PaneList::Pressed, [this, list] { drag.OnListPressed(*list); });
            QObject::connect(list, &PaneList::DragMoved, [this](QPoint at) { drag.DragOver(at); });
            QObject::connect(list, &PaneList::Released, [this, list](QPoint at) { drag.OnListReleased(*list, at); });
            QObject::connect(list, &PaneList::DragAbandoned, [this] { drag.FinishDrag(); });
        }
        // The window has to be exposed before mapToGlobal and the simulated mouse events use real
        // screen positions.
        host.window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&host.window));
    }

    template <typename Control>
    static void Place(Control* control, int x, int y, int width, int height)
    {
        control->setGeometry(x, y, width, height);
    }

    // Makes `current` the list's current entry (its text) and selects `selected`, if any.
    static void Prepare(PaneList& list, const std::string& current, const std::string& selected)
    {
        // Starts from the same two rows every time: "a.txt" at row 0 and "b.txt" at row 1. An
        // empty `current` or `selected` matches neither row.
        list.Clear();
        for (const char* name : {"a.txt", "b.txt"})
            list.AddItem(name);
        for (int row = 0; row < list.Count(); ++row) {
            if (list.Raw(row) == selected)
                list.SetSelected(row, true);
            if (list.Raw(row) == current)
                list.setCurrentIndex(list.model()->index(row, 0));
        }
        // setCurrentIndex selects in a toggle list; put the marks back as asked.
        for (int row = 0; row < list.Count(); ++row)
            list.SetSelected(row, list.Raw(row) == selected);
    }

    // Looks controls up by object name. A list maps to its viewport because the mouse events, the
    // pointer and the drop positions all belong to the viewport.
    QWidget* Control(const QString& name)
    {
        if (name == QStringLiteral("Main"))
            return &host.window;
        QWidget* widget = host.window.findChild<QWidget*>(name);
        if (auto* list = qobject_cast<PaneList*>(widget))
            return list->viewport();
        return widget;
    }

    QPoint GlobalPoint(const QString& name)
    {
        if (name == QStringLiteral("Main"))
            return host.window.mapToGlobal(QPoint(312, 100));  // between the pane frames
        // The point (150, 150) falls between each frame's directory list (ending at y 140 or
        // below) and its file list (starting at y 160), so it hits no child control.
        if (name == QStringLiteral("Local") || name == QStringLiteral("Remote"))
            return Control(name)->mapToGlobal(QPoint(150, 150));  // the frame's bare background
        QWidget* widget = Control(name);
        return widget->mapToGlobal(widget->rect().center());
    }

    // Presses the list below its entries (a press on an entry would toggle
    // it), moves over `target` and releases there.
    void DragTo(PaneList& list, const QString& target, Qt::MouseButton button = Qt::LeftButton)
    {
        // Five pixels above the viewport's bottom edge, which is below both rows, so the press
        // selects nothing.
        QWidget* viewport = list.viewport();
        const QPoint below(10, viewport->height() - 5);
        QTest::mousePress(viewport, button, {}, below);
        // The target's screen point is converted into viewport coordinates because every simulated
        // event goes to the source viewport, even when the point lies outside it.
        const QPoint local = viewport->mapFromGlobal(GlobalPoint(target));
        QTest::mouseMove(viewport, local);
        // Lets the move's signal reach DragOver before the release is sent.
        QCoreApplication::processEvents();
        QTest::mouseRelease(viewport, button, {}, local);
        QCoreApplication::processEvents();
    }

    // The operation the drop ran, with the source's selection at that moment; "nothing" when none ran.
    QString Operation() const { return operations.isEmpty() ? QStringLiteral("nothing") : operations.join(' '); }

    // The object name matters: Control() and GlobalPoint() find widgets by it.
    template <typename Control>
    Control* Make(QWidget* parent, const char* name)
    {
        auto* control = new Control(parent);
        control->setObjectName(QString::fromLatin1(name));
        return control;
    }
    PaneList* MakeList(QWidget* parent, const char* name, PaneList::Selection selection)
    {
        auto* list = new PaneList(selection, parent);
        list->setObjectName(QString::fromLatin1(name));
        return list;
    }
    // `source` is captured by reference to the member pointer, so the recorder reads whichever
    // list that member points to when the drop runs.
    std::function<void()> Records(const char* operation, PaneList*& source)
    {
        // Each drop appends one name; Operation() joins them, so an unexpected second drop shows
        // up as two words.
        return [this, operation, &source] {
            operations << QString::fromLatin1(operation);
            selectedAtDrop = Selected(*source);
        };
    }

    // Members are initialized in declaration order, so every control exists before `drag`,
    // declared last, is built from them.
    QGroupBox* Local = Make<QGroupBox>(&host.window, "Local");
    QGroupBox* Remote = Make<QGroupBox>(&host.window, "Remote");
    PaneList* LocalDirectories = MakeList(Local, "LocalDirectories", PaneList::Selection::Single);
    PaneList* LocalFiles = MakeList(Local, "LocalFiles", PaneList::Selection::Toggle);
    ClickLabel* BorrarLocal = Make<ClickLabel>(Local, "BorrarLocal");
    PaneList* RemoteDirectories = MakeList(Remote, "RemoteDirectories", PaneList::Selection::Single);
    QPushButton* RemoteCD = Make<QPushButton>(Remote, "RemoteCD");
    PaneList* RemoteFiles = MakeList(Remote, "RemoteFiles", PaneList::Selection::Toggle);
    ClickLabel* BorrarRemoto = Make<ClickLabel>(Remote, "BorrarRemoto");
    ClickLabel* HaciaRemoto = Make<ClickLabel>(&host.window, "HaciaRemoto");
    QStringList operations;
    QStringList selectedAtDrop;
    // The recorded names are the strings the DropRow table expects in its operation column.
    DragAndDrop drag{
        host.window,
        {Local, Remote, LocalDirectories, RemoteDirectories, LocalFiles, RemoteFiles, BorrarLocal, BorrarRemoto},
        {Records("upload", LocalFiles), Records("download", RemoteFiles), Records("delete local", LocalFiles),
         Records("delete remote", RemoteFiles)}};
};

// One drop case: the source list's name, the place named for GlobalPoint(), the two lists' current
// texts, and the expected Operation().
struct DropRow {
    const char* source;
    const char* target;
    const char* localCurrent;
    const char* remoteCurrent;
    const char* operation;
};

// Lets gtest print a readable parameter when a case fails.
void PrintTo(const DropRow& row, std::ostream* out)
{
    *out << row.source << " -> " << row.target << " (" << row.localCurrent << ", " << row.remoteCurrent << ")";
}

class DropTest : public DragAndDropTest, public ::testing::WithParamInterface<DropRow> { };

// Both lists select a.txt; only the current texts differ from row to row.
TEST_P(DropTest, RunsTheOperationOfThePlaceItIsDroppedOn)
{
    const DropRow& row = GetParam();
    Prepare(*LocalFiles, row.localCurrent, "a.txt");
    Prepare(*RemoteFiles, row.remoteCurrent, "a.txt");
    // Any source name other than "LocalFiles" means the remote list.
    PaneList& source = QString::fromLatin1(row.source) == QStringLiteral("LocalFiles") ? *LocalFiles : *RemoteFiles;
    DragTo(source, QString::fromLatin1(row.target));
    // On failure, the recorder's messages are printed to show what the drop did instead.
    EXPECT_EQ(Operation(), QString::fromLatin1(row.operation)) << recorder.log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(drag.Source(), nullptr) << "the drag always ends with the release";
    // Only drops on a trash image check that the source's current text was cleared.
    if (QString::fromLatin1(row.operation).startsWith(QStringLiteral("delete"))) {
        EXPECT_TRUE(source.CurrentText().isEmpty()) << "a drop on a trash image clears the source's text";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Places, DropTest,
    ::testing::Values(DropRow{"LocalFiles", "RemoteFiles", "a.txt", "b.txt", "upload"},
                      DropRow{"RemoteFiles", "LocalFiles", "b.txt", "a.txt", "download"},
                      DropRow{"RemoteFiles", "BorrarRemoto", "b.txt", "a.txt", "delete remote"},
                      DropRow{"LocalFiles", "BorrarLocal", "a.txt", "b.txt", "delete local"},
                      // Another list's trash image takes the drag only when the two texts are equal.
                      DropRow{"LocalFiles", "BorrarRemoto", "a.txt", "b.txt", "nothing"},
                      DropRow{"LocalFiles", "BorrarRemoto", "a.txt", "a.txt", "delete remote"},
                      DropRow{"RemoteFiles", "BorrarLocal", "b.txt", "a.txt", "nothing"},
                      // A press and release on one list is a drop of the list on itself.
                      DropRow{"LocalFiles", "LocalFiles", "a.txt", "b.txt", "nothing"},
                      DropRow{"LocalFiles", "LocalFiles", "a.txt", "a.txt", "download"},
                      DropRow{"RemoteFiles", "RemoteFiles", "a.txt", "a.txt", "upload"},
                      // Places that take no drop.
                      DropRow{"LocalFiles", "HaciaRemoto", "a.txt", "b.txt", "nothing"},
                      DropRow{"LocalFiles", "RemoteDirectories", "a.txt", "b.txt", "nothing"},
                      DropRow{"RemoteFiles", "Main", "b.txt", "a.txt", "nothing"},
                      DropRow{"RemoteFiles", "RemoteCD", "b.txt", "a.txt", "nothing"}));

// With no selection, a left press on row 0 starts no drag and its release toggles the row on. That
// selection then lets a right press start a drag with the Drag icon, and the right release ends
// it.
TEST_F(DragAndDropTest, APressStartsADragOnlyWithASelectionAndWithAnyButton)
{
    Prepare(*LocalFiles, "a.txt", "");
    QWidget* viewport = LocalFiles->viewport();
    // The centre of row 0's rectangle, so the press lands on the "a.txt" entry.
    const QPoint first = LocalFiles->visualRect(LocalFiles->model()->index(0, 0)).center();
    QTest::mousePress(viewport, Qt::LeftButton, {}, first);
    EXPECT_EQ(drag.Source(), nullptr);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, first);
    EXPECT_TRUE(LocalFiles->IsSelected(0)) << "without a drag the press is an ordinary click";

    QTest::mousePress(viewport, Qt::RightButton, {}, first);
    EXPECT_EQ(drag.Source(), LocalFiles);
    EXPECT_EQ(drag.DragIcon(LocalFiles), DragAndDrop::Icon::Drag);
    QTest::mouseRelease(viewport, Qt::RightButton, {}, first);
    EXPECT_EQ(drag.Source(), nullptr);
}

TEST_F(DragAndDropTest, GrabbingASelectedFileDragsItWithoutTogglingIt)
{
    Prepare(*LocalFiles, "", "b.txt");
    Prepare(*RemoteFiles, "", "");
    QWidget* viewport = LocalFiles->viewport();
    const QPoint entry = LocalFiles->visualRect(LocalFiles->model()->index(1, 0)).center();
    QTest::mousePress(viewport, Qt::LeftButton, {}, entry);
    EXPECT_EQ(Selected(*LocalFiles), QStringList{"b.txt"}) << "the press toggles nothing yet";
    // One pixel past the drag distance, horizontally, turns the press into a drag.
    QTest::mouseMove(viewport, entry + QPoint(QApplication::startDragDistance() + 1, 0));
    const QPoint target = viewport->mapFromGlobal(GlobalPoint(QStringLiteral("RemoteFiles")));
    QTest::mouseMove(viewport, target);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, target);
    EXPECT_EQ(Operation(), QStringLiteral("upload"));
    EXPECT_EQ(selectedAtDrop, QStringList{"b.txt"}) << "the grabbed file is the one sent";
    EXPECT_EQ(drag.Source(), nullptr);
}

// Both lists' texts are equal, so a drop of the local list on itself would download.
TEST_F(DragAndDropTest, APressReleasedWhereItWasIsAClickNotADrop)
{
    // `pressed` is the row clicked, and `selected` is the selection expected afterwards. Clicking
    // row 1 toggles b.txt on next to a.txt, and clicking row 0 toggles a.txt off, leaving nothing
    // selected.
    struct Row {
        int pressed;
        QStringList selected;
    };
    const Row rows[] = {{1, {"a.txt", "b.txt"}}, {0, {}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pressed);
        Prepare(*LocalFiles, "a.txt", "a.txt");
        Prepare(*RemoteFiles, "a.txt", "");
        QWidget* viewport = LocalFiles->viewport();
        const QPoint entry = LocalFiles->visualRect(LocalFiles->model()->index(row.pressed, 0)).center();
        QTest::mousePress(viewport, Qt::LeftButton, {}, entry);
        EXPECT_EQ(drag.Source(), LocalFiles) << "a press with a selection begins a drag";
        // A one-pixel move and a release there make no drop, so the release acts as an ordinary
        // click on the pressed row.
        QTest::mouseMove(viewport, entry + QPoint(1, 0));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, entry + QPoint(1, 0));
        EXPECT_EQ(drag.Source(), nullptr);
        EXPECT_EQ(Operation(), QStringLiteral("nothing"));
        EXPECT_EQ(Selected(*LocalFiles), row.selected);
        EXPECT_EQ(LocalFiles->CurrentRow(), row.pressed);
        // WA_SetCursor is cleared once the viewport's own pointer has been removed.
        EXPECT_FALSE(viewport->testAttribute(Qt::WA_SetCursor)) << "the drag pointer is gone";
    }
}

// The pointer is the 32 x 32 picture whatever the size of the window's hidden Drag and Drop images.
TEST_F(DragAndDropTest, ThePointerIsThe32By32HandPictureHeldWhereTheHandPoints)
{
    // BeginDrag is called directly, so no mouse press or selection toggle is involved.
    Prepare(*LocalFiles, "a.txt", "a.txt");
    drag.BeginDrag(*LocalFiles);
    struct Step {
        const char* over;
        QPoint hotSpot;
    };
    // The hot spot the pointer should have over each place: (6, 2) over the bare window, (16, 18)
    // over the other file list.
    for (const Step& step : {Step{"Main", QPoint(6, 2)}, Step{"RemoteFiles", QPoint(16, 18)}}) {
        SCOPED_TRACE(step.over);
        drag.DragOver(GlobalPoint(QString::fromLatin1(step.over)));
        const QCursor pointer = LocalFiles->viewport()->cursor();
        EXPECT_EQ(pointer.pixmap().size(), QSize(32, 32));
        EXPECT_EQ(pointer.hotSpot(), step.hotSpot);
        // The pixel under the hot spot must be opaque, not part of the picture's transparent
        // margin.
        EXPECT_GT(pointer.pixmap().toImage().pixelColor(step.hotSpot).alpha(), 0) << "the hot spot lies on the hand";
    }
    // Ends the drag over the bare window, which takes no drop.
    drag.Drop(GlobalPoint(QStringLiteral("Main")));
}

// The local list drags a.txt while the remote list's text is b.txt, so the remote trash image
// shows Drag. The other list's icon stays Drag at every step, and RemoteFiles is visited twice to
// check that the Drop icon comes back after other places.
TEST_F(DragAndDropTest, TheIconShowsWhereADropWouldBeTaken)
{
    Prepare(*LocalFiles, "a.txt", "a.txt");
    Prepare(*RemoteFiles, "b.txt", "b.txt");
    drag.BeginDrag(*LocalFiles);
    struct Step {
        const char* over;
        DragAndDrop::Icon local;
    };
    const Step steps[] = {
        {"RemoteFiles", DragAndDrop::Icon::Drop}, {"HaciaRemoto", DragAndDrop::Icon::Drop},
        {"Main", DragAndDrop::Icon::Drag},        {"BorrarLocal", DragAndDrop::Icon::Drop},
        {"Local", DragAndDrop::Icon::Drag},       {"BorrarRemoto", DragAndDrop::Icon::Drag},
        {"RemoteFiles", DragAndDrop::Icon::Drop}, {"LocalDirectories", DragAndDrop::Icon::Drag},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.over);
        drag.DragOver(GlobalPoint(QString::fromLatin1(step.over)));
        EXPECT_EQ(drag.DragIcon(LocalFiles), step.local);
        EXPECT_EQ(drag.DragIcon(RemoteFiles), DragAndDrop::Icon::Drag);
    }
    drag.Drop(GlobalPoint(QStringLiteral("Main")));
    EXPECT_EQ(drag.Source(), nullptr);
}

// The remote list is dragged over itself with equal texts, and the Drop picture appears on the
// local list rather than on the source. The final drop goes to the remote frame's bare background,
// which takes nothing.
TEST_F(DragAndDropTest, TheDropPictureGoesToTheListTheRuleNames)
{
    Prepare(*LocalFiles, "a.txt", "a.txt");
    Prepare(*RemoteFiles, "a.txt", "a.txt");
    drag.BeginDrag(*RemoteFiles);
    drag.DragOver(GlobalPoint(QStringLiteral("RemoteFiles")));
    EXPECT_EQ(drag.DragIcon(LocalFiles), DragAndDrop::Icon::Drop);
    EXPECT_EQ(drag.DragIcon(RemoteFiles), DragAndDrop::Icon::Drag);
    drag.Drop(GlobalPoint(QStringLiteral("Remote")));
}

}  // namespace
}  // namespace quindo::testing
