// What the main window adds to its subsystems: each control wired to its
// operation, the pressed look of the pictures, the component's events, the
// activation after a dialog and the guard against a listing inside a listing.
// The subsystems themselves are tested on the stand-in window host.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/Main.h"
#include "connection/api/FtpErrorCodes.h"
#include "panes/DirectoryNameDialog.h"
#include "panes/PaneList.h"
#include "tests/support/TempDir.h"
#include "tests/widgets/MainWindowFixture.h"
#include "tests/widgets/QtPrinters.h"
#include "transfers/DragAndDrop.h"
#include "ui/ClickLabel.h"
#include "ui/RectShape.h"

namespace quindo::testing {
namespace {

// The window over a session in "/" holding the directory "pub" and the file
// "a.txt", its local pane in a fresh directory holding the same.
class MainWindowWiringTest : public MainWindowFixture {
protected:
    // Builds the local "pub" and "a.txt", gives the fake a two-line long listing, shows the window
    // and fills both panes. It then clears the calls and log, so each test sees only its own
    // operation.
    MainWindowWiringTest()
    {
        std::filesystem::create_directory(local.path() / "pub");
        local.write("a.txt", "a");
        ftp->connected = true;
        // Lines in long listing format ending in CR LF, one directory and one file, matching the
        // local pane.
        ftp->listing = {"drwxr-xr-x 2 ana ana 4096 Jan 1 00:00 pub\r\n",
                        "-rw-r--r-- 1 ana ana 10 Jan 1 00:00 a.txt\r\n"};
        ShowWindow();
        main->RefreshLocal();
        main->RefreshRemote();
        ftp->calls.clear();
        recorder.log.clear();
    }

    // What the operation left to see: the component's calls, the platform's
    // log and the local directory shown ("pwd|...").
    QStringList Seen() const
    {
        // Fake calls first, then the recorder's lines, then the local path as "pwd|...".
        return Calls() + recorder.log + QStringList{QStringLiteral("pwd|") + main->LocalPWD->text()};
    }

    // The temporary directory must be declared before inLocal, because inLocal is built from its
    // path and members are initialised in declaration order.
    TempDir local{"quindo-wiring"};
    CurrentDirectory inLocal{local.path()};
};

// A drag of the selected files of `source` dropped on the middle of `target`.
void DropOn(Main& window, PaneList& source, QWidget& target)
{
    // Starts a drag from the source's selection and drops it at the target's centre in global
    // coordinates.
    window.DragDrop().BeginDrag(source);
    window.DragDrop().Drop(target.mapToGlobal(target.rect().center()));
}

// One operation: a name for test output, an action on the window, and the start of a line Seen()
// must contain.
struct WiringRow {
    const char* what;
    std::function<void(Main&)> act;
    // A line of Seen() that starts so.
    QString expected;
};

// Lets gtest print a row by its name instead of its bytes.
void PrintTo(const WiringRow& row, std::ostream* out)
{
    *out << row.what;
}

class ControlWiringTest : public MainWindowWiringTest, public ::testing::WithParamInterface<WiringRow> { };

TEST_P(ControlWiringTest, EachControlRunsItsOperation)
{
    const WiringRow& row = GetParam();
    // The local path before the action, used to fill the {local} and {parent} placeholders.
    const QString start = main->LocalPWD->text();
    row.act(*main);
    const QStringList seen = Seen();
    // For example, a start of "/tmp/w" gives the parent "/tmp".
    const QString parent = QString::fromStdString(std::filesystem::path(start.toStdString()).parent_path().string());
    const QString expected =
        QString(row.expected).replace(QStringLiteral("{local}"), start).replace(QStringLiteral("{parent}"), parent);
    // Passes if any seen line starts with the expanded text, and prints every seen line on
    // failure.
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](const QString& line) { return line.startsWith(expected); }))
        << expected.toStdString() << "\nin\n"
        << seen.join(QLatin1Char('\n')).toStdString();
}

// The delete button and the drop on the trash share these questions, so both paths must ask alike.
const QString kAskLocal = QStringLiteral("question|FTP Quindo|¿ Seguro que quieres borrar fichero local: a.txt ?");
const QString kAskRemote = QStringLiteral("question|FTP Quindo|¿ Seguro que quieres borrar fichero remoto: a.txt ?");

// Each row is named after its control or gesture. Selection comes before each action that works on
// selected items.
INSTANTIATE_TEST_SUITE_P(
    Controls, ControlWiringTest,
    ::testing::Values(
        WiringRow{"LocalParent", [](Main& m) { m.LoAnterior->click(); }, QStringLiteral("pwd|{parent}")},
        WiringRow{"LocalDoubleClick", [](Main& m) { DoubleClick(*m.LocalDirectories, "pub"); },
                  QStringLiteral("pwd|{local}/pub")},
        WiringRow{"LocalCD", [](Main& m) { m.LocalCD->click(); }, QStringLiteral("modal|Cambio de Directorio")},
        WiringRow{"LocalMD", [](Main& m) { m.LocalMD->click(); }, QStringLiteral("modal|Creación de Directorio")},
        WiringRow{"LocalRD",
                  [](Main& m) {
                      Select(*m.LocalDirectories, {"pub"});
                      m.LocalRD->click();
                  },
                  QStringLiteral("question|FTP Quindo|¿ Seguro que quieres borrar directorio pub")},
        WiringRow{"BorrarLocal",
                  [](Main& m) {
                      Select(*m.LocalFiles, {"a.txt"});
                      // The trash pictures are labels, so they are clicked with the mouse rather
                      // than through click().
                      QTest::mouseClick(m.BorrarLocal, Qt::LeftButton);
                  },
                  kAskLocal},
        WiringRow{"RemoteParent", [](Main& m) { m.ReAnterior->click(); }, QStringLiteral("ChangeDirectory|..")},
        WiringRow{"RemoteDoubleClick", [](Main& m) { DoubleClick(*m.RemoteDirectories, "pub"); },
                  QStringLiteral("ChangeDirectory|pub")},
        WiringRow{"RemoteCD", [](Main& m) { m.RemoteCD->click(); }, QStringLiteral("modal|Cambio de Directorio")},
        WiringRow{"RemoteMD", [](Main& m) { m.RemoteMD->click(); }, QStringLiteral("modal|Creación de Directorio")},
        WiringRow{"RemoteRD",
                  [](Main& m) {
                      Select(*m.RemoteDirectories, {"pub"});
                      m.RemoteRD->click();
                  },
                  QStringLiteral("question|FTP Quindo|¿ Seguro que quieres borrar directorio: pub del servidor ?")},
        WiringRow{"BorrarRemoto",
                  [](Main& m) {
                      Select(*m.RemoteFiles, {"a.txt"});
                      QTest::mouseClick(m.BorrarRemoto, Qt::LeftButton);
                  },
                  kAskRemote},
        WiringRow{"HaciaRemoto",
                  [](Main& m) {
                      Select(*m.LocalFiles, {"a.txt"});
                      QTest::mouseClick(m.HaciaRemoto, Qt::LeftButton);
                  },
                  QStringLiteral("PutFile|a.txt|a.txt|I")},
        WiringRow{"HaciaLocal",
                  [](Main& m) {
                      Select(*m.RemoteFiles, {"a.txt"});
                      QTest::mouseClick(m.HaciaLocal, Qt::LeftButton);
                  },
                  QStringLiteral("GetFile|a.txt|a.txt|I")},
        WiringRow{"CancelBtn",
                  [](Main& m) {
                      // Reports progress first, so there is a transfer for the cancel button to
                      // act on.
                      m.FTP().OnFtpProgress(0, 100, 5);
                      QTest::mouseClick(m.CancelBtn, Qt::LeftButton);
                  },
                  QStringLiteral("CancelStepOne")},
        WiringRow{"DropOnTheRemoteFiles",
                  [](Main& m) {
                      Select(*m.LocalFiles, {"a.txt"});
                      // Drops on the remote file list's viewport, the widget that sits under the
                      // pointer.
                      DropOn(m, *m.LocalFiles, *m.RemoteFiles->viewport());
                  },
                  QStringLiteral("PutFile|a.txt|a.txt|I")},
        WiringRow{"DropOnTheLocalFiles",
                  [](Main& m) {
                      Select(*m.RemoteFiles, {"a.txt"});
                      DropOn(m, *m.RemoteFiles, *m.LocalFiles->viewport());
                  },
                  QStringLiteral("GetFile|a.txt|a.txt|I")},
        WiringRow{"DropOnTheLocalTrash",
                  [](Main& m) {
                      Select(*m.LocalFiles, {"a.txt"});
                      DropOn(m, *m.LocalFiles, *m.BorrarLocal);
                  },
                  kAskLocal},
        WiringRow{"DropOnTheRemoteTrash",
                  [](Main& m) {
                      Select(*m.RemoteFiles, {"a.txt"});
                      DropOn(m, *m.RemoteFiles, *m.BorrarRemoto);
                  },
                  kAskRemote}),
    [](const ::testing::TestParamInfo<WiringRow>& info) { return info.param.what; });

// A refresh asked for inside OpenListing does not list again. It leaves the lists empty and
// disabled until the outer listing finishes and fills them.
TEST_F(MainWindowWiringTest, ARemoteListingAskedForDuringOneEmptiesTheListsAndLeavesItToFinish)
{
    ftp->remoteDirectory = "/home/ftp";
    bool refreshing = false;
    bool listsEnabled = true;
    QString status;
    // Starting with "?" entries shows that the hook ran and found the lists empty.
    QStringList directories{"?"};
    QStringList files{"?"};
    // Runs inside the fake's OpenListing, during the outer refresh.
    ftp->during["OpenListing"] = [&] {
        // Adds a stray item, so an empty result proves the nested refresh cleared the lists.
        main->RemoteFiles->AddItem("dejado.txt");
        main->RefreshRemote();
        refreshing = main->RefreshingRemote();
        listsEnabled = main->RemoteFiles->isEnabled();
        status = main->EstadoFTP->text();
        directories = Names(*main->RemoteDirectories);
        files = Names(*main->RemoteFiles);
    };
    main->RefreshRemote();

    EXPECT_TRUE(refreshing);
    EXPECT_FALSE(listsEnabled);
    EXPECT_EQ(status, QStringLiteral("Obteniendo Lista de Ficheros del servidor FTP. Esperar..."));
    EXPECT_TRUE(files.isEmpty());
    EXPECT_TRUE(directories.isEmpty());
    // Only the outer listing reached the fake.
    EXPECT_EQ(Calls(), QStringList({"OpenListing||long", "CloseListing"})) << "the inner call lists nothing";

    // After the outer listing, the lock, the wait cursor and the status line are all released.
    EXPECT_FALSE(main->RefreshingRemote());
    EXPECT_TRUE(main->RemoteFiles->isEnabled());
    EXPECT_TRUE(main->LocalCD->isEnabled() && main->Image5->isEnabled()) << "the whole busy lock is lifted";
    EXPECT_FALSE(recorder.hourglass);
    EXPECT_TRUE(main->EstadoFTP->text().isEmpty());
    EXPECT_EQ(main->RemotePWD->text(), QStringLiteral("/home/ftp"));
    EXPECT_EQ(Names(*main->RemoteDirectories), QStringList{"pub"});
    EXPECT_EQ(Names(*main->RemoteFiles), QStringList{"a.txt"});
    EXPECT_TRUE(recorder.Messages(QStringLiteral("critical")).isEmpty());
    EXPECT_TRUE(recorder.Messages(QStringLiteral("exclamation")).isEmpty());
}

TEST_F(MainWindowWiringTest, ALoginAgainShowsItsStatusWhileItRuns)
{
    // Makes ChangeDirectory go through a reconnect, so the reconnect status can be read while it
    // runs.
    ftp->reconnecting = {"ChangeDirectory"};
    QString during;
    ftp->during["ChangeDirectory"] = [&] { during = main->EstadoFTP->text(); };
    DoubleClick(*main->RemoteDirectories, "pub");
    EXPECT_EQ(during, QStringLiteral("Reconectando con el servidor FTP. Esperar..."));
    EXPECT_TRUE(main->EstadoFTP->text().isEmpty());
}

// Every way the window lists the server's folder again: a failure leaves why
// on the status line, even where the operation clears that line at its end.
TEST_F(MainWindowWiringTest, AFailedRemoteListingLeavesWhyOnTheStatusLine)
{
    // Three operations that end by listing the server again. A failed listing must leave the error
    // on the status line and the file list empty.
    const WiringRow rows[] = {
        {"DoubleClick", [](Main& m) { DoubleClick(*m.RemoteDirectories, "pub"); }, {}},
        {"Upload",
         [](Main& m) {
             Select(*m.LocalFiles, {"a.txt"});
             QTest::mouseClick(m.HaciaRemoto, Qt::LeftButton);
         },
         {}},
        {"Delete",
         [this](Main& m) {
             // Answers the delete question with Yes, so the delete goes on to list again.
             recorder.answers.push_back(MessageAnswer::Yes);
             Select(*m.RemoteFiles, {"a.txt"});
             QTest::mouseClick(m.BorrarRemoto, Qt::LeftButton);
         },
         {}},
    };
    for (const WiringRow& row : rows) {
        SCOPED_TRACE(row.what);
        // Refreshes before setting the failure, to refill the lists left empty by the previous
        // row.
        main->RefreshRemote();
        ftp->errors["OpenListing"] = FtpError::DataConnectionFailed;
        ftp->callFails["OpenListing"] = true;
        row.act(*main);
        EXPECT_TRUE(Names(*main->RemoteFiles).isEmpty());
        EXPECT_EQ(main->EstadoFTP->text(),
                  QStringLiteral("No se ha podido leer la carpeta del servidor: falló la conexión de datos"));
        // Clears the failure, so the next row's first refresh succeeds.
        ftp->errors.clear();
        ftp->callFails.clear();
    }
}

using AskDirectoryNameTest = MainWindowFixture;

TEST_F(AskDirectoryNameTest, TheDialogStandsOverTheMainWindowWhichIsActivatedAgainWhenItCloses)
{
    // The script checks the parent, shows a frame, and cancels the dialog.
    recorder.modalScripts.push_back([&](QDialog& dialog) {
        EXPECT_EQ(dialog.parentWidget(), main.get());
        main->Cuadro5->show();
        dynamic_cast<DirectoryNameDialog&>(dialog).btnCancelar->click();
    });
    AskDirectoryName(*main, DirectoryQuestion::Create);
    EXPECT_EQ(recorder.log, QStringList{QStringLiteral("modal|Creación de Directorio")});
    EXPECT_TRUE(main->Cuadro5->isHidden()) << "closing the dialog activates the main window again";
    // No DirectoryNameDialog child remains, so the dialog is deleted after use.
    EXPECT_TRUE(main->findChildren<DirectoryNameDialog*>().isEmpty()) << "the dialog is gone after its use";
}

using PressedLookTest = MainWindowFixture;

TEST_F(PressedLookTest, CancelButtonShowsABorderOnlyWhileHeld)
{
    main->show();
    // Progress makes the cancel button usable.
    ftp->OnFtpProgress(0, 0, 5);
    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
        QTest::mousePress(main->CancelBtn, button, {}, QPoint(5, 5));
        EXPECT_TRUE(main->CancelBtn->HasBorder());
        // A release at a negative position lands off the button.
        QTest::mouseRelease(main->CancelBtn, button, {}, QPoint(-30, -30));
        EXPECT_FALSE(main->CancelBtn->HasBorder());
    }
    EXPECT_TRUE(ftp->calls.empty()) << "a release off the button cancels nothing";
}

TEST_F(PressedLookTest, ArrowsAndTrashImagesLookPressedWhileHeld)
{
    ShowWindow();
    for (ClickLabel* picture : {main->HaciaLocal, main->HaciaRemoto, main->BorrarLocal, main->BorrarRemoto}) {
        SCOPED_TRACE(picture->objectName().toStdString());
        // The middle button also gives the pressed look, and a release off the picture removes it.
        QTest::mousePress(picture, Qt::MiddleButton, {}, QPoint(3, 3));
        EXPECT_TRUE(picture->HasBorder());
        QTest::mouseRelease(picture, Qt::MiddleButton, {}, QPoint(-50, -50));
        EXPECT_FALSE(picture->HasBorder());
    }
    EXPECT_EQ(recorder.log, QStringList{}) << "a release off the picture runs nothing";
}

}  // namespace
}  // namespace quindo::testing
