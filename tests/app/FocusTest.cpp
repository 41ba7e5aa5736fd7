// Where the keyboard focus is while the busy lock holds and after it, for the
// operations that take the lock, started with the mouse and with the keys:
// it never runs through the pictures (a screen reader would announce each),
// and mouse use leaves no focus mark on any picture.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QTest>

#include "app/Main.h"
#include "panes/PaneList.h"
#include "tests/support/TempDir.h"
#include "tests/widgets/MainWindowFixture.h"
#include "tests/widgets/QtPrinters.h"
#include "ui/ClickLabel.h"

namespace quindo::testing {
namespace {

// The window over a session in "/" holding the directory "pub" and the files
// "a.txt" and "b.txt", active, so that keys and focus behave as on a desktop.
class FocusTest : public MainWindowFixture {
protected:
    FocusTest()
    {
        std::filesystem::create_directory(local.path() / "sub");
        local.write("a.txt", "a");
        ftp->connected = true;
        ftp->listing = {"drwxr-xr-x 2 ana ana 4096 Jan 1 00:00 pub\r\n",
                        "-rw-r--r-- 1 ana ana 10 Jan 1 00:00 a.txt\r\n",
                        "-rw-r--r-- 1 ana ana 10 Jan 1 00:00 b.txt\r\n"};
        ShowWindow();
        main->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(main.get()));
        main->RefreshLocal();
        main->RefreshRemote();
        Settle();
    }

    // Lets the events already queued run, as the main loop would once the operation returned.
    static void Settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    TempDir local{"quindo-focus"};
    CurrentDirectory inLocal{local.path()};
};

// Tab, as the user presses it, until the focus reaches the control (at most once round the window).
void TabTo(QWidget* control)
{
    for (int i = 0; i < 40 && QApplication::focusWidget() != control; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), control);
}

void Key(Qt::Key key)
{
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, key);
}

struct FocusRow {
    const char* what;
    bool mouse;
    // Puts the focus where the user has it and starts the operation.
    std::function<void(Main&, PlatformRecorder&)> act;
    // The call of the component made while the lock holds; empty when the lock outlasts the operation.
    std::string probe;
    // Where the focus is once the operation is over.
    std::function<QWidget*(Main&)> after;
};

void PrintTo(const FocusRow& row, std::ostream* out)
{
    *out << row.what;
}

class FocusTable : public FocusTest, public ::testing::WithParamInterface<FocusRow> { };

TEST_P(FocusTable, TheFocusStaysPutWhileTheLockHoldsAndComesBackAfter)
{
    const FocusRow& row = GetParam();
    const QImage helpAtRest = main->Image4->grab().toImage();
    QWidget* during = nullptr;
    bool probed = false;
    if (!row.probe.empty()) {
        ftp->during[row.probe] = [&] {
            if (probed)
                return;
            probed = true;
            during = QApplication::focusWidget();
        };
    }

    row.act(*main, recorder);
    if (!row.probe.empty()) {
        ASSERT_TRUE(probed) << row.probe << " was not called:\n" << Calls().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(during, main.get()) << "the window holds the focus while the lock holds";
    }
    Settle();

    EXPECT_EQ(QApplication::focusWidget(), row.after(*main));
    if (row.mouse) {
        for (ClickLabel* picture : main->findChildren<ClickLabel*>())
            EXPECT_FALSE(picture->ShowsFocusMark()) << picture->objectName().toStdString();
        EXPECT_EQ(main->Image4->grab().toImage(), helpAtRest) << "\"Ayuda\" looks as it did at rest";
    }
}

QWidget* Window(Main& m)
{
    return &m;
}

INSTANTIATE_TEST_SUITE_P(
    Operations, FocusTable,
    ::testing::Values(
        FocusRow{"DownloadByArrow", true,
                 [](Main& m, PlatformRecorder&) {
                     Click(*m.RemoteFiles, QStringLiteral("a.txt"));
                     QTest::mouseClick(m.HaciaLocal, Qt::LeftButton);
                 },
                 "GetFile", [](Main& m) -> QWidget* { return m.RemoteFiles; }},
        FocusRow{"DownloadByF5", false,
                 [](Main& m, PlatformRecorder&) {
                     Select(*m.RemoteFiles, {QStringLiteral("a.txt")});
                     m.RemoteFiles->setFocus(Qt::TabFocusReason);
                     Key(Qt::Key_F5);
                 },
                 "GetFile", [](Main& m) -> QWidget* { return m.RemoteFiles; }},
        FocusRow{"DownloadBySpaceOnTheArrow", false,
                 [](Main& m, PlatformRecorder&) {
                     Select(*m.RemoteFiles, {QStringLiteral("a.txt")});
                     m.RemoteFiles->setFocus(Qt::TabFocusReason);
                     TabTo(m.HaciaLocal);
                     Key(Qt::Key_Space);
                 },
                 "GetFile", [](Main& m) -> QWidget* { return m.HaciaLocal; }},
        FocusRow{"DoubleClickOnARemoteDirectory", true,
                 [](Main& m, PlatformRecorder&) { DoubleClick(*m.RemoteDirectories, QStringLiteral("pub")); },
                 "OpenListing", [](Main& m) -> QWidget* { return m.RemoteDirectories; }},
        FocusRow{"ReturnOnARemoteDirectory", false,
                 [](Main& m, PlatformRecorder&) {
                     m.RemoteDirectories->setFocus(Qt::TabFocusReason);
                     m.RemoteDirectories->selectionModel()->setCurrentIndex(
                         m.RemoteDirectories->model()->index(Row(*m.RemoteDirectories, QStringLiteral("pub")), 0),
                         QItemSelectionModel::NoUpdate);
                     Key(Qt::Key_Return);
                 },
                 "OpenListing", [](Main& m) -> QWidget* { return m.RemoteDirectories; }},
        FocusRow{"DeleteByTheRecycleBin", true,
                 [](Main& m, PlatformRecorder& recorder) {
                     recorder.answers.push_back(MessageAnswer::Yes);
                     Click(*m.RemoteFiles, QStringLiteral("a.txt"));
                     QTest::mouseClick(m.BorrarRemoto, Qt::LeftButton);
                 },
                 "OpenListing", [](Main& m) -> QWidget* { return m.RemoteFiles; }},
        FocusRow{"DeleteByTheKey", false,
                 [](Main& m, PlatformRecorder& recorder) {
                     recorder.answers.push_back(MessageAnswer::Yes);
                     Select(*m.RemoteFiles, {QStringLiteral("a.txt")});
                     m.RemoteFiles->setFocus(Qt::TabFocusReason);
                     Key(Qt::Key_Delete);
                 },
                 "OpenListing", [](Main& m) -> QWidget* { return m.RemoteFiles; }},
        // After a disconnection the lists stay locked: the window keeps the focus.
        FocusRow{"DisconnectByClick", true,
                 [](Main& m, PlatformRecorder& recorder) {
                     recorder.answers.push_back(MessageAnswer::Yes);
                     Click(*m.RemoteFiles, QStringLiteral("a.txt"));
                     QTest::mouseClick(m.Image5, Qt::LeftButton);
                 },
                 "", Window},
        FocusRow{"DisconnectBySpace", false,
                 [](Main& m, PlatformRecorder& recorder) {
                     recorder.answers.push_back(MessageAnswer::Yes);
                     m.RemoteFiles->setFocus(Qt::TabFocusReason);
                     TabTo(m.Image5);
                     Key(Qt::Key_Space);
                 },
                 "", [](Main& m) -> QWidget* { return m.Image5; }}),
    [](const ::testing::TestParamInfo<FocusRow>& info) { return std::string(info.param.what); });

TEST_F(FocusTest, APictureTheKeyboardReachedKeepsItsMarkAcrossItsCommand)
{
    Select(*main->RemoteFiles, {QStringLiteral("a.txt")});
    main->RemoteFiles->setFocus(Qt::TabFocusReason);
    TabTo(main->HaciaLocal);
    const QImage marked = main->HaciaLocal->grab().toImage();
    EXPECT_TRUE(main->HaciaLocal->ShowsFocusMark());
    Key(Qt::Key_Space);
    Settle();
    ASSERT_TRUE(Calls().contains(QStringLiteral("GetFile|a.txt|a.txt|I")));
    EXPECT_TRUE(main->HaciaLocal->ShowsFocusMark());
    EXPECT_EQ(main->HaciaLocal->grab().toImage(), marked);
}

// The toolkit hands the focus of a control it disables or hides to the next
// Tab stop, with the reason the Tab key gives: after a click that is no
// focus the user chose, and it shows no mark.
TEST_F(FocusTest, AFocusTheToolkitMovedAfterAClickShowsNoMark)
{
    const QImage atRest = main->Image4->grab().toImage();
    QTest::mouseClick(main->Image3, Qt::LeftButton);  // "Salir", answered No
    main->Image5->setFocus(Qt::TabFocusReason);
    main->Image5->setEnabled(false);
    ASSERT_EQ(QApplication::focusWidget(), main->Image4);
    EXPECT_FALSE(main->Image4->ShowsFocusMark());
    EXPECT_EQ(main->Image4->grab().toImage(), atRest);
}

TEST_F(FocusTest, CancellingWithSpaceOnStopGivesTheFocusBackToTheList)
{
    Select(*main->RemoteFiles, {QStringLiteral("a.txt")});
    main->RemoteFiles->setFocus(Qt::TabFocusReason);
    QWidget* duringTransfer = nullptr;
    ftp->during["GetFile"] = [&] {
        ftp->OnFtpProgress(10, 100, 10);
        ASSERT_TRUE(main->CancelBtn->isVisible());
        TabTo(main->CancelBtn);
        Key(Qt::Key_Space);
        duringTransfer = QApplication::focusWidget();
    };
    Key(Qt::Key_F5);
    Settle();
    ASSERT_TRUE(Calls().contains(QStringLiteral("CancelStepOne")));
    EXPECT_NE(duringTransfer, main->Image4) << "the focus of the hidden STOP does not run on to \"Ayuda\"";
    EXPECT_EQ(QApplication::focusWidget(), main->RemoteFiles);
}

}  // namespace
}  // namespace quindo::testing
