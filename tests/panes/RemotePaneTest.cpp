/*
 * Checks the remote pane's directory and file commands against the fake component. The window is
 * shown and a listing is loaded before each test. That listing holds mixed-case names, names with
 * leading spaces and a non-UTF-8 name. A table test runs each command twice, once succeeding and
 * once refused, and checks the name sent, the new listing or its absence, the error box and the
 * hourglass. Other tests check how a result or error code decides failure, that nothing is sent
 * without input, a selection or a yes, a double-click on an empty area, the status during a login
 * again, and file deletion one file at a time.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QLabel>
#include <QTest>

#include "connection/api/FtpErrorCodes.h"
#include "panes/PaneList.h"
#include "panes/RemotePane.h"
#include "tests/panes/RemoteSideOnHost.h"
#include "tests/widgets/PaneListActions.h"
#include "tests/widgets/QtPrinters.h"
#include "tests/widgets/SubsystemFixture.h"

namespace quindo::testing {
namespace {

constexpr std::int16_t kRefused = FtpError::CommandRefused;
// The prefix of a recorded exclamation box carrying an FTP error; each command's own failure text
// follows it.
const QString kError = QStringLiteral("exclamation|FTP Quindo - ERROR|");

class RemotePaneTest : public SubsystemFixture {
protected:
    RemotePaneTest()
    {
        ftp->connected = true;
        ftp->listing = {
            "drwxr-xr-x 2 ana ana 4096 Jan 1 00:00 pub\r\n",
            "drwxr-xr-x 2 ana ana 4096 Jan 1 00:00 Pub Datos\r\n",
            "drwxr-xr-x 2 ana ana 4096 Jan 1 00:00  lejos\r\n",
            "-rw-r--r-- 1 ana ana 10 Jan 1 00:00 leeme.txt\r\n",
            "-rw-r--r-- 1 ana ana 10 Jan 1 00:00 b.txt\r\n",
            "-rw-r--r-- 1 ana ana 10 Jan 1 00:00 caf\xE9.txt\r\n",
            "-rw-r--r-- 1 ana ana 10 Jan 1 00:00   espacio.txt\r\n",
        };
        // The window is shown and exposed so that QTest mouse events reach the list viewports.
        host.window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&host.window));
        host.RefreshRemote();
        // Cleared after the initial listing, so each test sees only the calls its own actions
        // make.
        ftp->calls.clear();
        recorder.log.clear();
    }

    RemoteSideOnHost remote{host};
    RemotePane& pane = remote.pane;
};

TEST_F(RemotePaneTest, EachOperationSendsItsNameAndListsAgainOrTellsItsOwnFailure)
{
    struct Row {
        const char* what;
        std::function<void()> act;
        const char* operation;  // the component operation, for scripting its failure
        QStringList sent;       // calls on success, before the listing
        QString failure;        // the message when the operation is refused
        bool hourglass;
    };
    const QString cannotChange = QStringLiteral("Es imposible cambiar de directorio");
    // Double-click and remove send the listed name unchanged, even with lowerCase set or a leading
    // space. Typed names are trimmed, and lowercased only when lowerCase is set. A name of only
    // spaces trims to empty, so ChangeDirectory is sent with no argument.
    const Row rows[] = {
        {"double-click, as listed whatever Minus says",
         [&] {
             host.lowerCase = true;
             DoubleClick(*remote.RemoteDirectories, "Pub Datos");
         },
         "ChangeDirectory",
         {"ChangeDirectory|Pub Datos"},
         cannotChange,
         true},
        {"parent", [&] { pane.OnAnteriorClick(); }, "ChangeDirectory", {"ChangeDirectory|.."}, cannotChange, false},
        {"CD in lower case",
         [&] {
             host.lowerCase = true;
             Answer("  /Pub/Datos  ");
             pane.OnChangeDirectoryClick();
         },
         "ChangeDirectory",
         {"ChangeDirectory|/pub/datos"},
         "Es imposible situarse en el directorio especificado",
         true},
        {"CD as typed",
         [&] {
             host.lowerCase = false;
             Answer("  /Pub/Datos  ");
             pane.OnChangeDirectoryClick();
         },
         "ChangeDirectory",
         {"ChangeDirectory|/Pub/Datos"},
         "Es imposible situarse en el directorio especificado",
         true},
        {"CD of spaces sends an empty name",
         [&] {
             Answer("   ");
             pane.OnChangeDirectoryClick();
         },
         "ChangeDirectory",
         {"ChangeDirectory"},
         "Es imposible situarse en el directorio especificado",
         true},
        {"create",
         [&] {
             host.lowerCase = true;
             Answer(" Nueva Carpeta ");
             pane.OnMakeDirectoryClick();
         },
         "MakeDirectory",
         {"MakeDirectory|nueva carpeta"},
         "No puede crearse directorio en servidor FTP",
         false},
        {"remove, untrimmed",
         [&] {
             Click(*remote.RemoteDirectories, " lejos");
             recorder.answers = {MessageAnswer::Yes};
             pane.OnRemoveDirectoryClick();
         },
         "RemoveDirectory",
         {"RemoveDirectory| lejos"},
         "No puede borrarse directorio en servidor FTP",
         false},
    };
    // Each row runs first without and then with a scripted refusal. A refused command must not be
    // followed by a listing and must show exactly one error box.
    for (const bool refused : {false, true}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.what) + (refused ? ", refused" : ""));
            ftp->calls.clear();
            ftp->errors.clear();
            recorder.log.clear();
            if (refused)
                ftp->errors[row.operation] = kRefused;
            // Left over from an earlier failure: each operation starts afresh.
            ftp->OnFtpError(kRefused, {}, {});
            row.act();
            QStringList expected = row.sent;
            if (!refused)
                expected << QStringLiteral("list");
            EXPECT_EQ(Operations(), expected);
            EXPECT_EQ(recorder.Messages("exclamation"), refused ? QStringList{kError + row.failure} : QStringList());
            // A success always shows the hourglass, because of the listing that follows. A refusal
            // shows it only for rows whose command runs under it.
            EXPECT_EQ(recorder.log.contains(QStringLiteral("hourglass")), row.hourglass || !refused);
            EXPECT_FALSE(recorder.hourglass);
        }
    }
}

// A failure is a call that returns false or raises a code from the failure threshold up.
TEST_F(RemotePaneTest, TheResultOrTheCodeDecidesTheOutcome)
{
    struct Row {
        bool callFails;
        std::int16_t code;
        bool refreshed;
    };
    // A false result fails even with code 0. Codes 0 and FirstFailure - 1 count as success, and
    // FirstFailure fails whatever the call returns.
    const Row rows[] = {{true, 0, false},
                        {false, 0, true},
                        {false, FtpError::FirstFailure - 1, true},
                        {false, FtpError::FirstFailure, false},
                        {true, FtpError::FirstFailure, false}};
    for (const Row& row : rows) {
        ftp->calls.clear();
        recorder.log.clear();
        ftp->callFails["MakeDirectory"] = row.callFails;
        ftp->errors["MakeDirectory"] = row.code;
        Answer("x");
        pane.OnMakeDirectoryClick();
        EXPECT_EQ(Operations().contains(QStringLiteral("list")), row.refreshed) << row.code;
        EXPECT_EQ(recorder.Messages("exclamation").isEmpty(), row.refreshed) << row.code;
    }
}

TEST_F(RemotePaneTest, NothingIsSentWithoutAnAnswerASelectionOrAYes)
{
    // Empty answers cancel change and create. Remove and delete with nothing selected only beep,
    // and a No to the confirmation cancels the remove.
    Answer("");
    pane.OnChangeDirectoryClick();
    Answer("");
    pane.OnMakeDirectoryClick();
    pane.OnRemoveDirectoryClick();
    pane.DeleteRemoteFiles();
    Select(*remote.RemoteDirectories, {"pub"});
    recorder.answers = {MessageAnswer::No};
    pane.OnRemoveDirectoryClick();
    EXPECT_TRUE(ftp->calls.empty());
    EXPECT_EQ(recorder.log,
              (QStringList{"modal|Cambio de Directorio", "modal|Creación de Directorio", "beep", "beep",
                           "question|FTP Quindo|¿ Seguro que quieres borrar directorio: pub del servidor ?"}));
}

TEST_F(RemotePaneTest, DoubleClickWithoutASelectionSendsAnEmptyName)
{
    PaneList& list = *remote.RemoteDirectories;
    // The click is 3 pixels above the viewport's bottom edge, a point this test treats as below
    // every row. The name sent is empty, and the listing still follows.
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, QPoint(5, list.viewport()->height() - 3));
    EXPECT_EQ(Operations(), (QStringList{"ChangeDirectory", "list"}));
}

TEST_F(RemotePaneTest, ALoginAgainShowsItsStatusAndTheDoubleClickStillEntersTheDirectory)
{
    // The fake handles ChangeDirectory by logging in again, and the hook records the status shown
    // while it does so.
    ftp->reconnecting = {"ChangeDirectory"};
    QString during;
    ftp->during["ChangeDirectory"] = [&] { during = remote.EstadoFTP->text(); };
    DoubleClick(*remote.RemoteDirectories, "pub");
    EXPECT_EQ(during, QStringLiteral("Reconectando con el servidor FTP. Esperar..."));
    EXPECT_EQ(Operations(), (QStringList{"ChangeDirectory|pub", "list"}));
    EXPECT_TRUE(recorder.Messages("exclamation").isEmpty()) << recorder.log.join('\n').toStdString();
    EXPECT_TRUE(remote.EstadoFTP->text().isEmpty()) << "the listing's end clears the status line as always";
}

TEST_F(RemotePaneTest, DeletingAsksPerFileSendsTheListedBytesAndGoesOnAfterAFailure)
{
    // The answers are Yes, No, Yes, Yes in selection order, and only the café.txt deletion is
    // refused.
    Select(*remote.RemoteFiles, {"  espacio.txt", "b.txt", "café.txt", "leeme.txt"});
    recorder.answers = {MessageAnswer::Yes, MessageAnswer::No, MessageAnswer::Yes, MessageAnswer::Yes};
    // The refusal is keyed by the raw bytes, so it only matches if DeleteFile is sent the listed
    // bytes.
    ftp->callErrors["DeleteFile|caf\xE9.txt"] = kRefused;
    // Taken at each deletion; the last one shows what the earlier answers and outcomes left selected.
    QStringList stillSelected;
    ftp->during["DeleteFile"] = [&] { stillSelected = Selected(*remote.RemoteFiles); };
    pane.DeleteRemoteFiles();

    const QString ask = QStringLiteral("question|FTP Quindo|¿ Seguro que quieres borrar fichero remoto: ");
    // The question shows the name trimmed, while DeleteFile is sent "  espacio.txt" with its
    // spaces.
    EXPECT_EQ(recorder.Messages("question"),
              (QStringList{ask + "espacio.txt ?", ask + "b.txt ?", ask + "café.txt ?", ask + "leeme.txt ?"}));
    EXPECT_EQ(recorder.Messages("exclamation"), QStringList{kError + "No puede Borrarse este arhivo del servidor"});
    // b.txt is never sent because it was answered No. The refusal of café.txt does not stop the
    // deletion of leeme.txt, and the pane lists once, at the end.
    EXPECT_EQ(Operations(),
              (QStringList{"DeleteFile|  espacio.txt", QString::fromStdString("DeleteFile|caf\xE9.txt"),
                           "DeleteFile|leeme.txt", "list"}));
    // At the last deletion, espacio.txt is no longer selected after being deleted. b.txt (answered
    // No) and café.txt (refused) are still selected, and so is leeme.txt, which is being deleted.
    EXPECT_EQ(stillSelected, (QStringList{"b.txt", "café.txt", "leeme.txt"}));
    EXPECT_FALSE(remote.RemoteFiles->AnySelected()) << "the listing that follows leaves nothing selected";
}

}  // namespace
}  // namespace quindo::testing
