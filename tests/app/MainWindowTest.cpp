/*
 * Tests the main window's appearance and behaviour through a fixture that builds the window over a
 * fake transfer component and a recorder of platform calls such as messages, modal dialogs and
 * program starts. MainWindowTest rebuilds the window in text transfer mode so that the load's
 * effects can be seen. It checks the layout, the busy lock and the highlight frames. It also
 * covers the pressed look of pictures, exit and close handling, help and the information window,
 * and the centring of each window when it is first shown. Most checks read the recorder's log
 * lines, which are "kind|title|text" strings, and the fake's recorded call list.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>

#include "app/AboutBox.h"
#include "app/Main.h"
#include "connection/FTPLogin.h"
#include "panes/DirectoryNameDialog.h"
#include "panes/PaneList.h"
#include "tests/support/TempDir.h"
#include "tests/widgets/MainWindowFixture.h"
#include "tests/widgets/QtPrinters.h"
#include "ui/Centring.h"
#include "ui/ClickLabel.h"
#include "ui/RectShape.h"

namespace quindo::testing {
namespace {

class MainWindowTest : public MainWindowFixture {
protected:
    // Every test starts from a window built by MakeTextModeWindow, after the base fixture is set
    // so that the first activation opens the connection.
    MainWindowTest() : MainWindowFixture(Main::FirstActivation::OpensConnection) { MakeTextModeWindow(); }

    // A fresh window over a component set to text transfers, so that the window's load shows.
    void MakeTextModeWindow()
    {
        // The fake starts with binary transfers off. When the window's load turns them on, that
        // change can only come from the load, and LoadLeavesTheWindowInItsInitialState relies on
        // this.
        auto fake = std::make_unique<FakeFtp>();
        fake->BinaryTransfer = false;
        MakeWindow(std::move(fake));
    }

    // Shows the window and waits until it is exposed. processEvents then runs the queued
    // activation, which hides every frame, before the caller makes its checks.
    void ShowAndActivate()
    {
        main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
        QCoreApplication::processEvents();
    }

    // Names of the frames from Cuadros() that are not hidden, in Cuadros() order. Tests compare
    // the result with ordered lists, so that order is part of every expectation.
    QStringList ShownFrames() const
    {
        QStringList shown;
        for (RectShape* frame : main->Cuadros())
            if (!frame->isHidden())
                shown << frame->objectName();
        return shown;
    }

    // Looks up a child by object name and returns null when none matches.
    QWidget* Control(const QString& name) const { return main->findChild<QWidget*>(name); }
};

// Checks the state right after the load, before any show or activation.
TEST_F(MainWindowTest, LoadLeavesTheWindowInItsInitialState)
{
    EXPECT_EQ(main->windowTitle(), QStringLiteral("FTP Quindo - Iniciando Conexión"));
    EXPECT_EQ(main->size(), QSize(631, 400));
    // Equal minimum and maximum sizes mean the window cannot be resized.
    EXPECT_EQ(main->minimumSize(), main->maximumSize());
    EXPECT_FALSE(main->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(main->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(main->lblVersion->text(), QStringLiteral("1.0.2"));
    // The fake began with BinaryTransfer false, so true here shows that the load switched to
    // binary mode.
    EXPECT_TRUE(ftp->BinaryTransfer);
    EXPECT_TRUE(main->Gauge->isHidden());
    EXPECT_TRUE(main->Meter->isHidden());
    EXPECT_TRUE(main->Pct->isHidden());
    EXPECT_TRUE(main->CancelBtn->isHidden());
    EXPECT_TRUE(main->BinaryMode->isChecked());
    EXPECT_FALSE(main->ASCIIMode->isChecked());
    EXPECT_TRUE(main->Minus->isChecked());
    EXPECT_TRUE(main->EstadoFTP->text().isEmpty());
    EXPECT_EQ(main->palette().color(QPalette::Window), QColor(128, 0, 0));
    // Every frame is part of the layout in the shown state until the first activation.
    EXPECT_EQ(ShownFrames().size(), 8);
}

// Each row gives a control's expected geometry. For example, Image1 at 8,8 came from 120 twips,
// because 120 / 15 = 8.
TEST_F(MainWindowTest, ControlsStandWhereTheLayoutPutsThem)
{
    struct Row {
        const char* name;
        QRect pixels;
    };
    // Twips divided by fifteen; inside the pane frames relative to the frame.
    const Row rows[] = {
        {"Image1", {8, 8, 300, 30}},         {"Cuadro8", {432, 8, 49, 49}},     {"Label6", {576, 40, 49, 17}},
        {"Local", {8, 64, 281, 297}},        {"Drive1", {8, 16, 265, 21}},      {"LocalFiles", {8, 160, 209, 134}},
        {"Cuadro1", {232, 192, 33, 33}},     {"Remote", {336, 64, 289, 297}},   {"ReAnterior", {256, 24, 25, 17}},
        {"RemoteFiles", {8, 160, 217, 134}}, {"CancelBtn", {296, 344, 33, 33}}, {"EstadoFTP", {0, 384, 633, 17}},
    };
    for (const Row& row : rows) {
        // Tags any failure with the row's control name.
        SCOPED_TRACE(row.name);
        QWidget* control = Control(QString::fromLatin1(row.name));
        // A missing control stops the loop here rather than crashing on geometry().
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->geometry(), row.pixels);
    }
    EXPECT_EQ(main->Local->title(), QStringLiteral("Tu Ordenador"));
    EXPECT_EQ(main->Remote->title(), QStringLiteral("Servidor de FTP"));
    // Index 0 belongs to the remote pane and index 1 to the local pane, the reverse of the order
    // the panes are laid out in.
    EXPECT_EQ(main->lblAnterior[0]->parentWidget(), main->Remote);
    EXPECT_EQ(main->lblAnterior[1]->parentWidget(), main->Local);
}

// Both labels show "Directorio Anterior >>" whole, ending where the layout ends them.
TEST_F(MainWindowTest, DirectorioAnteriorLabelsFitTheirTextRightAligned)
{
    struct Row {
        QLabel* label;
        int rightTwips;
    };
    // Right edges in twips: 2280 + 1485 = 3765 gives 251 pixels, and 2160 + 1485 = 3645 gives 243
    // pixels. Both divide exactly by 15.
    const Row rows[] = {{main->lblAnterior[0], 2280 + 1485}, {main->lblAnterior[1], 2160 + 1485}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label->objectName().toStdString());
        EXPECT_EQ(row.label->text(), QStringLiteral("Directorio Anterior >>"));
        const QFontMetrics metrics(row.label->font());
        // The text is not clipped in the label's own font: the content width is at least the
        // text's advance.
        EXPECT_GE(row.label->contentsRect().width(), metrics.horizontalAdvance(row.label->text()));
        // The right edge, x plus width, must land exactly on the converted twip position.
        EXPECT_EQ(row.label->x() + row.label->width(), row.rightTwips / 15);
        EXPECT_TRUE(row.label->alignment() & Qt::AlignRight);
    }
}

// The arrow just clicked must not keep its frame while the batch runs with it disabled;
// the frames of "Ayuda", "Info" and "Salir", which the lock leaves usable, stay.
TEST_F(MainWindowTest, TheLockHidesTheFramesOfTheControlsItDisables)
{
    // Shows every frame first, so the test can see which ones the lock hides.
    for (RectShape* frame : main->Cuadros())
        frame->show();
    main->SetControlsEnabled(false);
    // Only the three frames of the controls that stay usable survive the lock.
    EXPECT_EQ(ShownFrames(), QStringList({"Cuadro5", "Cuadro6", "Cuadro7"}));
    main->SetControlsEnabled(true);
    // Unlocking does not show frames again, so the list stays the same.
    EXPECT_EQ(ShownFrames(), QStringList({"Cuadro5", "Cuadro6", "Cuadro7"})) << "lifting the lock shows none again";
}

TEST_F(MainWindowTest, BusyLockSwitchesExactlyTheTwentyOneControls)
{
    // The 21 controls the lock must disable, by object name.
    const char* locked[] = {"LocalDirectories",
                            "LocalFiles",
                            "RemoteDirectories",
                            "RemoteFiles",
                            "HaciaLocal",
                            "HaciaRemoto",
                            "BorrarLocal",
                            "BorrarRemoto",
                            "RemoteRD",
                            "LocalRD",
                            "RemoteMD",
                            "LocalMD",
                            "RemoteCD",
                            "LocalCD",
                            "ReAnterior",
                            "LoAnterior",
                            "ASCIIMode",
                            "BinaryMode",
                            "Minus",
                            "Image5",
                            "Label7"};
    // Controls the lock must leave enabled, including both pane frames and the status line.
    const char* untouched[] = {"Drive1", "Image4", "Label9",    "Image2",   "Label5",    "Image3", "Label6",
                               "Local",  "Remote", "EstadoFTP", "LocalPWD", "RemotePWD", "Image1"};

    // Locks once, then checks every name in both lists.
    main->SetControlsEnabled(false);
    for (const char* name : locked)
        EXPECT_FALSE(Control(QString::fromLatin1(name))->isEnabled()) << name;
    for (const char* name : untouched)
        EXPECT_TRUE(Control(QString::fromLatin1(name))->isEnabled()) << name;
    // The cancel button is disabled before the lock and stays so, which shows the lock does not
    // manage it.
    EXPECT_FALSE(main->CancelBtn->isEnabled()) << "the cancel button keeps its own state";

    // The lock does not nest: one release undoes any number of locks.
    main->SetControlsEnabled(false);
    // A single release after two locks re-enables everything.
    main->SetControlsEnabled(true);
    for (const char* name : locked)
        EXPECT_TRUE(Control(QString::fromLatin1(name))->isEnabled()) << name;
    EXPECT_FALSE(main->CancelBtn->isEnabled());
}

// Moves the pointer over the centre of each named control in turn (the
// window's own background for "Main", a frame's bare background for
// "Local@" and "Remote@") and reports which highlight frames are shown.
class HighlightTest : public MainWindowTest, public ::testing::WithParamInterface<std::pair<QStringList, QStringList>> {
protected:
    // Picks a widget and a point from the target's name, moves the pointer there, then lets the
    // events run.
    void MoveOver(const QString& target)
    {
        QWidget* widget = nullptr;
        QPoint point;
        // "Main" targets the window itself at a point that no child covers.
        if (target == QStringLiteral("Main")) {
            widget = main.get();
            point = QPoint(312, 100);  // between the two pane frames, above the arrows
        } else if (target.endsWith(QLatin1Char('@'))) {
            widget = Control(target.chopped(1));
            point = QPoint(150, 150);  // right of the directory list, below the buttons
        } else {
            widget = Control(target);
            // For a PaneList the pointer moves over its viewport, the child that receives a
            // scrolled list's mouse events.
            if (auto* list = qobject_cast<PaneList*>(widget))
                widget = list->viewport();
            point = widget->rect().center();
        }
        ASSERT_NE(widget, nullptr) << target.toStdString();
        QTest::mouseMove(widget, point);
        // Lets the enter and move handlers run before ShownFrames reads the frames.
        QCoreApplication::processEvents();
    }
};

// Each case replays pointer moves and compares the frames shown after the last move.
TEST_P(HighlightTest, FrameFollowsThePointer)
{
    ShowAndActivate();
    // Hover checks need a start with no frames shown, which the first activation provides.
    ASSERT_TRUE(ShownFrames().isEmpty()) << "the first activation hides every frame";
    const auto& [moves, expected] = GetParam();
    // "lock" only has an effect as the first entry, and it locks the controls before any move.
    if (moves.first() == QStringLiteral("lock"))
        main->SetControlsEnabled(false);
    // The "lock" marker is skipped when the moves are replayed.
    for (const QString& move : moves)
        if (move != QStringLiteral("lock"))
            MoveOver(move);
    EXPECT_EQ(ShownFrames(), expected);
}

// Each pair lists the moves and the frames expected after them. For example, Image2 then Label5
// still gives Cuadro5, because the icon and caption share one frame. Moving from Image3 onto a
// control that does not react leaves Cuadro6 shown.
INSTANTIATE_TEST_SUITE_P(
    Moves, HighlightTest,
    ::testing::Values(std::pair{QStringList{"Image5"}, QStringList{"Cuadro8"}},
                      std::pair{QStringList{"Label9"}, QStringList{"Cuadro7"}},
                      std::pair{QStringList{"Image2", "Label5"}, QStringList{"Cuadro5"}},
                      std::pair{QStringList{"Image5", "Image4", "Image2", "Image3"}, QStringList{"Cuadro6"}},
                      std::pair{QStringList{"BorrarLocal"}, QStringList{"Cuadro1"}},
                      std::pair{QStringList{"HaciaLocal"}, QStringList{"Cuadro2"}},
                      std::pair{QStringList{"HaciaRemoto"}, QStringList{"Cuadro3"}},
                      std::pair{QStringList{"BorrarRemoto"}, QStringList{"Cuadro4"}},
                      // Controls that do not react leave the frame as it is.
                      std::pair{QStringList{"Image3", "LocalCD"}, QStringList{"Cuadro6"}},
                      std::pair{QStringList{"Image3", "Drive1"}, QStringList{"Cuadro6"}},
                      std::pair{QStringList{"Image3", "BinaryMode"}, QStringList{"Cuadro6"}},
                      std::pair{QStringList{"Image3", "Minus"}, QStringList{"Cuadro6"}},
                      std::pair{QStringList{"Image3", "Label1"}, QStringList{"Cuadro6"}},
                      std::pair{QStringList{"Image3", "Image1"}, QStringList{"Cuadro6"}},
                      std::pair{QStringList{"Image3", "EstadoFTP"}, QStringList{"Cuadro6"}},
                      std::pair{QStringList{"Image3", "lblVersion"}, QStringList{"Cuadro6"}},
                      std::pair{QStringList{"Image3", "LocalPWD"}, QStringList{"Cuadro6"}},
                      // Clearing surfaces.
                      std::pair{QStringList{"Image3", "Main"}, QStringList{}},
                      std::pair{QStringList{"Label7", "Local@"}, QStringList{}},
                      std::pair{QStringList{"HaciaLocal", "Remote@"}, QStringList{}},
                      std::pair{QStringList{"Image4", "RemoteFiles"}, QStringList{}},
                      std::pair{QStringList{"Image4", "LocalDirectories"}, QStringList{}},
                      // A locked control shows no frame, the Ayuda item still does.
                      std::pair{QStringList{"lock", "Image5", "HaciaRemoto", "BorrarLocal"}, QStringList{}},
                      std::pair{QStringList{"lock", "Label9"}, QStringList{"Cuadro7"}}));

// A second activation hides frames only and makes no platform calls.
TEST_F(MainWindowTest, LaterActivationsOnlyHideTheFrames)
{
    ShowAndActivate();
    // ShowAndActivate must have run the first activation already.
    ASSERT_TRUE(main->Activated());
    main->Cuadro5->show();
    // Clears the log, so that only what the second activation records is checked.
    recorder.log.clear();
    main->Activate();
    EXPECT_TRUE(ShownFrames().isEmpty());
    EXPECT_TRUE(recorder.log.isEmpty()) << recorder.log.join(QLatin1Char('\n')).toStdString();
}

// Pressing either the icon or the caption borders both, and only a release over the pressed
// control acts, with any mouse button.
TEST_F(MainWindowTest, PressedLookCoversIconAndCaptionAndOnlyAReleaseOverTheControlActs)
{
    ShowAndActivate();
    struct Row {
        ClickLabel* pressed;
        ClickLabel* partner;
        Qt::MouseButton button;
        bool releaseOver;
        QString expectedLog;
    };
    // The rows are pressed control, its partner, button, whether the release is over the control,
    // and the start of the log line expected. An empty expected line means nothing may be logged.
    const Row rows[] = {
        {main->Image3, main->Label6, Qt::LeftButton, false, QString()},
        {main->Label6, main->Image3, Qt::RightButton, false, QString()},
        {main->Image3, main->Label6, Qt::RightButton, true,
         QStringLiteral("question|FTP Quindo - Fin de sesión|¿ Seguro que quieres salir del programa ?")},
        {main->Label9, main->Image4, Qt::MiddleButton, true, QStringLiteral("start|xdg-open|")},
        {main->Image5, main->Label7, Qt::LeftButton, false, QString()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pressed->objectName().toStdString());
        recorder.log.clear();
        // Presses at the centre of the pressed control.
        QTest::mousePress(row.pressed, row.button, {}, row.pressed->rect().center());
        EXPECT_TRUE(row.pressed->HasBorder());
        EXPECT_TRUE(row.partner->HasBorder());
        // A release at (-40, 200) falls outside the control, so it counts as a release off it.
        const QPoint release = row.releaseOver ? row.pressed->rect().center() : QPoint(-40, 200);
        QTest::mouseRelease(row.pressed, row.button, {}, release);
        EXPECT_FALSE(row.pressed->HasBorder());
        EXPECT_FALSE(row.partner->HasBorder());
        // Only the prefix of the first log line is checked, because the logged command may carry
        // more after it.
        if (row.expectedLog.isEmpty())
            EXPECT_TRUE(recorder.log.isEmpty()) << recorder.log.join(QLatin1Char('\n')).toStdString();
        else
            EXPECT_TRUE(!recorder.log.isEmpty() && recorder.log.first().startsWith(row.expectedLog))
                << recorder.log.join(QLatin1Char('\n')).toStdString();
    }
}

// The exit question wording depends on whether a session is open. Answering No leaves everything
// as it was, and Yes disconnects only an open session before ending.
TEST_F(MainWindowTest, ExitQuestionDependsOnTheSessionAndNoChangesNothing)
{
    struct Row {
        bool connected;
        MessageAnswer answer;
        QString question;
        QStringList ftpCalls;
        bool ended;
    };
    const QString open = QStringLiteral("¿ Seguro que quieres desconectarte y salir del programa ?");
    const QString idle = QStringLiteral("¿ Seguro que quieres salir del programa ?");
    // The rows are connected, answer, question expected, fake calls expected, and whether the
    // program ends.
    const Row rows[] = {
        {true, MessageAnswer::No, open, {}, false},
        {false, MessageAnswer::No, idle, {}, false},
        {true, MessageAnswer::Yes, open, {QStringLiteral("Disconnect")}, true},
        {false, MessageAnswer::Yes, idle, {}, true},
    };
    for (const Row& row : rows) {
        // Each row gets a fresh window, since an earlier row may have ended and hidden it.
        MakeTextModeWindow();
        ShowAndActivate();
        ftp->connected = row.connected;
        recorder.log.clear();
        recorder.ended = false;
        // The recorder answers the next question with this scripted reply.
        recorder.answers = {row.answer};
        main->ConfirmExit();
        EXPECT_EQ(recorder.Messages(QStringLiteral("question")),
                  QStringList{QStringLiteral("question|FTP Quindo - Fin de sesión|") + row.question});
        EXPECT_EQ(Calls(), row.ftpCalls);
        EXPECT_EQ(recorder.ended, row.ended);
        // The window is hidden exactly when the program ended.
        EXPECT_EQ(main->isVisible(), !row.ended);
        // The session stays open only if it was open and the program did not end.
        EXPECT_EQ(ftp->connected, row.connected && !row.ended);
    }
}

// Closing through the window's close box logs only "end", with no question, and calls Disconnect
// once.
TEST_F(MainWindowTest, CloseBoxAsksNothingAndDisconnectsAnOpenSession)
{
    ShowAndActivate();
    ftp->connected = true;
    recorder.log.clear();
    main->close();
    EXPECT_EQ(recorder.log, QStringList{QStringLiteral("end")});
    ASSERT_EQ(ftp->calls.size(), 1u);
    EXPECT_EQ(ftp->calls.front(), "Disconnect");
}

// Help logs one start line that splits on '|' into kind, program and a single argument.
TEST_F(MainWindowTest, HelpStartsTheViewerWithTheHelpFileAsItsOneArgument)
{
    main->LlamaAyuda();
    ASSERT_EQ(recorder.log.size(), 1);
    const QStringList parts = recorder.log.first().split(QLatin1Char('|'));
    // Exactly three parts shows the help path was passed whole as one argument, even if it
    // contains spaces.
    ASSERT_EQ(parts.size(), 3) << "one argument, however many spaces the path holds";
    EXPECT_EQ(parts[1], QStringLiteral("xdg-open"));
    // The help page is expected beside the executable.
    EXPECT_EQ(parts[2], QCoreApplication::applicationDirPath() + QStringLiteral("/FtpQuindo.html"));
}

// When the viewer fails to start, the start is still logged, followed by a warning that gives the
// page's path.
TEST_F(MainWindowTest, HelpWithoutAWebBrowserSaysWhereTheHelpPageIs)
{
    recorder.startFails = true;
    main->LlamaAyuda();
    const QString page = QCoreApplication::applicationDirPath() + QStringLiteral("/FtpQuindo.html");
    EXPECT_EQ(recorder.log,
              (QStringList{QStringLiteral("start|xdg-open|") + page,
                           QStringLiteral("exclamation|FTP Quindo|No se ha podido abrir la ayuda en un navegador web."
                                          "\n\nPuedes abrirla tú mismo; está en:\n")
                               + page}));
}

// Each showing of the information box builds a new dialog whose version label starts empty and is
// filled when it is shown.
TEST_F(MainWindowTest, InformationWindowIsFreshAndShowsTheVersionOnEveryShowing)
{
    ShowAndActivate();
    QStringList versions;
    QList<QDialog*> boxes;
    // Two showings, each with its own modal script queued before the click that opens the dialog.
    for (int showing = 0; showing < 2; ++showing) {
        recorder.modalScripts.push_back([&](QDialog& dialog) {
            auto& box = dynamic_cast<AboutBox&>(dialog);
            boxes << &box;
            // An empty label before show means no text carries over from an earlier dialog.
            EXPECT_TRUE(box.Version->text().isEmpty()) << "nothing survives a showing";
            box.show();
            versions << box.Version->text();
            // Shows a frame while the box is open, so the check after it closes can prove the main
            // window was activated again.
            main->Cuadro5->show();
            box.OK->click();
        });
        // Clicking Label5 opens the information box.
        QTest::mouseClick(main->Label5, Qt::LeftButton);
        EXPECT_TRUE(ShownFrames().isEmpty()) << "closing it activates the main window again";
    }
    EXPECT_EQ(versions, (QStringList{QStringLiteral("1.0.2"), QStringLiteral("1.0.2")}));
    // Two modal runs show that each click opened the box again.
    EXPECT_EQ(recorder.Count(QStringLiteral("modal|Información FTP Quindo")), 2);
}

// Enter and Escape each close the box, and the web button opens the page without closing it.
TEST_F(MainWindowTest, InformationWindowClosesOnEnterAndEscapeAndOpensTheWebPage)
{
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        // A fresh box for each key, because the previous one was closed.
        AboutBox box(main.get());
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        EXPECT_EQ(box.Label4->text(), kWebAddress);
        QTest::mouseClick(box.btnWeb, Qt::LeftButton);
        EXPECT_TRUE(box.isVisible()) << "the web button leaves the window open";
        QTest::keyClick(&box, key);
        EXPECT_FALSE(box.isVisible()) << key;
    }
    // One url line for each of the two web button clicks.
    EXPECT_EQ(recorder.Count(QStringLiteral("url|https://ftpquindo.example/")), 2);
}

// Each window's position after its first show must match CentredOn for its outer frame size under
// its rule.
TEST_F(MainWindowTest, EachWindowIsCentredByItsOuterSizeWhenFirstShown)
{
    TempDir programDirectory("quindo-centring");
    CurrentDirectory keepCurrent(std::filesystem::current_path());
    AboutBox about(main.get());
    FTPLogin login(*main, main.get());
    // Points the login window's program directory at the temporary directory.
    login.ProgramDirectory = QString::fromStdString(programDirectory.path().string());
    CDirectorio changeTo(main.get());
    MDirectorio make(main.get());
    struct Row {
        QWidget* window;
        CentringRule rule;
    };
    // The main window and the two directory dialogs use ByDifference, while the about and login
    // windows use ByHalves.
    const Row rows[] = {
        {main.get(), CentringRule::ByDifference}, {&about, CentringRule::ByHalves},    {&login, CentringRule::ByHalves},
        {&changeTo, CentringRule::ByDifference},  {&make, CentringRule::ByDifference},
    };
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.window->windowTitle().toStdString());
        // Moves to the origin first, so any centred position must come from the show.
        row.window->move(0, 0);
        row.window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(row.window));
        // frameGeometry includes the window decoration, so the outer size is the one being
        // centred.
        EXPECT_EQ(row.window->pos(), CentredOn(screen, row.window->frameGeometry().size(), row.rule));
        // Hides the window before the next row shows the next one.
        row.window->hide();
    }
}

}  // namespace
}  // namespace quindo::testing
