#include "transfers/DragAndDrop.h"
#include "app/Main.h"
#include "panes/PaneList.h"
#include "tests/widgets/MainWindowFixture.h"
#include "tests/widgets/QtPrinters.h"
#include "ui/ClickLabel.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGroupBox>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace quindo::testing {
namespace {

// The file lists hold the same two names on both sides; each row selects and
// makes current one entry per list, presses a list and releases over a place.
class DragAndDropTest : public MainWindowFixture {
protected:
    DragAndDropTest() { ShowWindow(); }

    // Makes `current` the list's current entry (its text) and selects `selected`, if any.
    static void Prepare(PaneList& list, const std::string& current, const std::string& selected)
    {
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

    QWidget* Place(const QString& name) const
    {
        if (name == QStringLiteral("Main"))
            return main.get();
        QWidget* widget = main->findChild<QWidget*>(name);
        if (auto* list = qobject_cast<PaneList*>(widget))
            return list->viewport();
        return widget;
    }

    QPoint GlobalPoint(const QString& name) const
    {
        if (name == QStringLiteral("Main"))
            return main->mapToGlobal(QPoint(312, 100));  // between the pane frames
        if (name == QStringLiteral("Local") || name == QStringLiteral("Remote"))
            return Place(name)->mapToGlobal(QPoint(150, 150));  // the frame's bare background
        QWidget* widget = Place(name);
        return widget->mapToGlobal(widget->rect().center());
    }

    // Presses the list below its entries (a press on an entry would toggle
    // it), moves over `target` and releases there.
    void DragTo(PaneList& list, const QString& target, Qt::MouseButton button = Qt::LeftButton)
    {
        QWidget* viewport = list.viewport();
        const QPoint below(10, viewport->height() - 5);
        QTest::mousePress(viewport, button, {}, below);
        const QPoint local = viewport->mapFromGlobal(GlobalPoint(target));
        QTest::mouseMove(viewport, local);
        QCoreApplication::processEvents();
        QTest::mouseRelease(viewport, button, {}, local);
        QCoreApplication::processEvents();
    }

    QString Operation() const
    {
        for (const std::string& call : ftp->calls) {
            if (call.rfind("PutFile", 0) == 0)
                return QStringLiteral("upload");
            if (call.rfind("GetFile", 0) == 0)
                return QStringLiteral("download");
        }
        for (const QString& line : recorder.log) {
            if (line.contains(QStringLiteral("borrar fichero remoto")))
                return QStringLiteral("delete remote");
            if (line.contains(QStringLiteral("borrar fichero local")))
                return QStringLiteral("delete local");
        }
        return QStringLiteral("nothing");
    }

    std::vector<std::string> Transfers() const
    {
        std::vector<std::string> transfers;
        for (const std::string& call : ftp->calls)
            if (call.rfind("PutFile", 0) == 0 || call.rfind("GetFile", 0) == 0)
                transfers.push_back(call);
        return transfers;
    }
};

struct DropRow {
    const char* source;
    const char* target;
    const char* localCurrent;
    const char* remoteCurrent;
    const char* operation;
};

void PrintTo(const DropRow& row, std::ostream* out)
{
    *out << row.source << " -> " << row.target << " (" << row.localCurrent << ", " << row.remoteCurrent << ")";
}

class DropTest : public DragAndDropTest, public ::testing::WithParamInterface<DropRow> { };

TEST_P(DropTest, RunsTheOperationOfThePlaceItIsDroppedOn)
{
    const DropRow& row = GetParam();
    Prepare(*main->LocalFiles, row.localCurrent, "a.txt");
    Prepare(*main->RemoteFiles, row.remoteCurrent, "a.txt");
    PaneList& source =
        QString::fromLatin1(row.source) == QStringLiteral("LocalFiles") ? *main->LocalFiles : *main->RemoteFiles;
    DragTo(source, QString::fromLatin1(row.target));
    EXPECT_EQ(Operation(), QString::fromLatin1(row.operation)) << recorder.log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(main->DragDrop().Source(), nullptr) << "the drag always ends with the release";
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

TEST_F(DragAndDropTest, APressStartsADragOnlyWithASelectionAndWithAnyButton)
{
    Prepare(*main->LocalFiles, "a.txt", "");
    QWidget* viewport = main->LocalFiles->viewport();
    const QPoint first = main->LocalFiles->visualRect(main->LocalFiles->model()->index(0, 0)).center();
    QTest::mousePress(viewport, Qt::LeftButton, {}, first);
    EXPECT_EQ(main->DragDrop().Source(), nullptr);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, first);
    EXPECT_TRUE(main->LocalFiles->IsSelected(0)) << "without a drag the press is an ordinary click";

    QTest::mousePress(viewport, Qt::RightButton, {}, first);
    EXPECT_EQ(main->DragDrop().Source(), main->LocalFiles);
    EXPECT_EQ(main->DragDrop().DragIcon(main->LocalFiles), DragAndDrop::Icon::Drag);
    QTest::mouseRelease(viewport, Qt::RightButton, {}, first);
    EXPECT_EQ(main->DragDrop().Source(), nullptr);
}

TEST_F(DragAndDropTest, GrabbingASelectedFileDragsItWithoutTogglingIt)
{
    Prepare(*main->LocalFiles, "", "b.txt");
    Prepare(*main->RemoteFiles, "", "");
    QWidget* viewport = main->LocalFiles->viewport();
    const QPoint entry = main->LocalFiles->visualRect(main->LocalFiles->model()->index(1, 0)).center();
    QTest::mousePress(viewport, Qt::LeftButton, {}, entry);
    EXPECT_EQ(Selected(*main->LocalFiles), QStringList{"b.txt"}) << "the press toggles nothing yet";
    QTest::mouseMove(viewport, entry + QPoint(QApplication::startDragDistance() + 1, 0));
    const QPoint target = viewport->mapFromGlobal(GlobalPoint(QStringLiteral("RemoteFiles")));
    QTest::mouseMove(viewport, target);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, target);
    EXPECT_EQ(Transfers(), std::vector<std::string>{"PutFile|b.txt|b.txt|I"});
    EXPECT_EQ(main->DragDrop().Source(), nullptr);
}

// Both lists' texts are equal, so a drop of the local list on itself would download.
TEST_F(DragAndDropTest, APressReleasedWhereItWasIsAClickNotADrop)
{
    struct Row {
        int pressed;
        QStringList selected;
    };
    const Row rows[] = {{1, {"a.txt", "b.txt"}}, {0, {}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pressed);
        Prepare(*main->LocalFiles, "a.txt", "a.txt");
        Prepare(*main->RemoteFiles, "a.txt", "");
        QWidget* viewport = main->LocalFiles->viewport();
        const QPoint entry = main->LocalFiles->visualRect(main->LocalFiles->model()->index(row.pressed, 0)).center();
        QTest::mousePress(viewport, Qt::LeftButton, {}, entry);
        EXPECT_EQ(main->DragDrop().Source(), main->LocalFiles) << "a press with a selection begins a drag";
        QTest::mouseMove(viewport, entry + QPoint(1, 0));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, entry + QPoint(1, 0));
        EXPECT_EQ(main->DragDrop().Source(), nullptr);
        EXPECT_EQ(Operation(), QStringLiteral("nothing"));
        EXPECT_EQ(Selected(*main->LocalFiles), row.selected);
        EXPECT_EQ(main->LocalFiles->CurrentRow(), row.pressed);
        EXPECT_FALSE(viewport->testAttribute(Qt::WA_SetCursor)) << "the drag pointer is gone";
    }
}

// The hidden Drag and Drop images keep whatever size their labels have; the pointer is 32 x 32.
TEST_F(DragAndDropTest, ThePointerIsThe32By32HandPictureHeldWhereTheHandPoints)
{
    Prepare(*main->LocalFiles, "a.txt", "a.txt");
    main->Drag->resize(100, 30);
    main->Drop->resize(100, 30);
    DragAndDrop& drag = main->DragDrop();
    drag.BeginDrag(*main->LocalFiles);
    struct Step {
        const char* over;
        QPoint hotSpot;
    };
    for (const Step& step : {Step{"Main", QPoint(6, 2)}, Step{"RemoteFiles", QPoint(16, 18)}}) {
        SCOPED_TRACE(step.over);
        drag.DragOver(GlobalPoint(QString::fromLatin1(step.over)));
        const QCursor pointer = main->LocalFiles->viewport()->cursor();
        EXPECT_EQ(pointer.pixmap().size(), QSize(32, 32));
        EXPECT_EQ(pointer.hotSpot(), step.hotSpot);
        EXPECT_GT(pointer.pixmap().toImage().pixelColor(step.hotSpot).alpha(), 0) << "the hot spot lies on the hand";
    }
    drag.Drop(GlobalPoint(QStringLiteral("Main")));
}

TEST_F(DragAndDropTest, TheIconShowsWhereADropWouldBeTaken)
{
    Prepare(*main->LocalFiles, "a.txt", "a.txt");
    Prepare(*main->RemoteFiles, "b.txt", "b.txt");
    DragAndDrop& drag = main->DragDrop();
    drag.BeginDrag(*main->LocalFiles);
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
        EXPECT_EQ(drag.DragIcon(main->LocalFiles), step.local);
        EXPECT_EQ(drag.DragIcon(main->RemoteFiles), DragAndDrop::Icon::Drag);
    }
    drag.Drop(GlobalPoint(QStringLiteral("Main")));
    EXPECT_EQ(drag.Source(), nullptr);
}

TEST_F(DragAndDropTest, TheDropPictureGoesToTheListTheRuleNames)
{
    Prepare(*main->LocalFiles, "a.txt", "a.txt");
    Prepare(*main->RemoteFiles, "a.txt", "a.txt");
    DragAndDrop& drag = main->DragDrop();
    drag.BeginDrag(*main->RemoteFiles);
    drag.DragOver(GlobalPoint(QStringLiteral("RemoteFiles")));
    EXPECT_EQ(drag.DragIcon(main->LocalFiles), DragAndDrop::Icon::Drop);
    EXPECT_EQ(drag.DragIcon(main->RemoteFiles), DragAndDrop::Icon::Drag);
    drag.Drop(GlobalPoint(QStringLiteral("Remote")));
}

TEST_F(DragAndDropTest, ArrowsAndTrashImagesLookPressedWhileHeld)
{
    for (ClickLabel* picture : {main->HaciaLocal, main->HaciaRemoto, main->BorrarLocal, main->BorrarRemoto}) {
        SCOPED_TRACE(picture->objectName().toStdString());
        QTest::mousePress(picture, Qt::MiddleButton, {}, QPoint(3, 3));
        EXPECT_TRUE(picture->HasBorder());
        QTest::mouseRelease(picture, Qt::MiddleButton, {}, QPoint(-50, -50));
        EXPECT_FALSE(picture->HasBorder());
    }
    EXPECT_EQ(recorder.log, QStringList{}) << "a release off the picture runs nothing";
}

}  // namespace
}  // namespace quindo::testing
