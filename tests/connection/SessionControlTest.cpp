/*
 * Tests how the main window opens, refuses, keeps and ends an FTP session, using the fake FTP
 * client `ftp` and the dialog and message `recorder` from MainWindowFixture. Login queues a script
 * that fills in or cancels the next FTPLogin dialog, so it must be queued before whatever opens
 * that dialog: StartUp, ToggleConnection or a click on Image5. The tests then check several
 * results together: the calls the fake recorded (Operations), the dialogs and messages the
 * recorder logged, the caption, the pane counts and which controls are enabled.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include <QCheckBox>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "app/Main.h"
#include "connection/FTPLogin.h"
#include "connection/api/FtpErrorCodes.h"
#include "panes/PaneList.h"
#include "tests/support/TempDir.h"
#include "tests/widgets/MainWindowFixture.h"
#include "tests/widgets/QtPrinters.h"
#include "ui/ClickLabel.h"

namespace quindo::testing {
namespace {

// The recorder's log entry for the login dialog ("modal|title"); counting it tells how many times
// the dialog was shown. Message entries add a third part, the text, as in the next two constants.
const QString kLogin = QStringLiteral("modal|FTP Quindo 1.0.2 - Conexión");
const QString kInitialFailed =
    QStringLiteral("exclamation|FTP Quindo - ERROR|Es imposible situarse en directorio inicial especificado");
const QString kDisconnectQuestion =
    QStringLiteral("question|FTP Quindo - Fin de Conexión|¿ Seguro que quieres desconectarte del servidor FTP ?");

// Each test builds a new window and fake whose first activation runs the start-up sequence, so a
// test that calls StartUp needs a Login queued first.
class SessionControlTest : public MainWindowFixture {
protected:
    // The window's first activation runs the start-up sequence with its login dialog.
    SessionControlTest() : MainWindowFixture(Main::FirstActivation::OpensConnection), here(programDirectory.path())
    {
        // One regular file, so every successful remote listing leaves RemoteFiles with a count of
        // 1, which the tests use as their sign that the listing ran.
        ftp->listing = {"-rw-r--r-- 1 ana ana 10 Jan 1 00:00 leeme.txt\r\n"};
    }

    // The next login dialog gets these fields and "Aceptar"; with an empty host it is cancelled.
    void Login(const QString& host, const QString& directory)
    {
        // The script runs when the dialog is shown modally. It records the dialog object so tests
        // can compare dialogs across logins, and it records whether the window was already marked
        // activated.
        recorder.modalScripts.push_back([this, host, directory](QDialog& dialog) {
            auto& login = dynamic_cast<FTPLogin&>(dialog);
            shownDialogs << &login;
            activatedDuringLogin = main->Activated();
            // Set before OK so the local pane lists programDirectory, which the first test matches
            // against LocalPWD.
            login.ProgramDirectory = QString::fromStdString(programDirectory.path().string());
            // An empty host stands for the user cancelling, which drives the no-connection tests.
            if (host.isEmpty()) {
                login.Cancel->click();
                return;
            }
            login.Host->setText(host);
            login.UserName->setText(QStringLiteral("ana"));
            login.Password->setText(QStringLiteral("secreto"));
            login.DirRemoto->setText(directory);
            login.OK->click();
        });
    }

    void StartUp()
    {
        main->show();
        // An ASSERT inside a void helper only returns from the helper; the calling test goes on
        // running after a failure here.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
        // Lets the events queued by showing the window run, so the start-up sequence has finished
        // before the test checks anything.
        QCoreApplication::processEvents();
    }

    // The 21 controls of the busy lock that a disconnection leaves disabled.
    QList<QWidget*> PaneControls() const
    {
        return {main->LocalDirectories, main->LocalFiles,  main->RemoteDirectories, main->RemoteFiles, main->HaciaLocal,
                main->HaciaRemoto,      main->BorrarLocal, main->BorrarRemoto,      main->RemoteRD,    main->LocalRD,
                main->RemoteMD,         main->LocalMD,     main->RemoteCD,          main->LocalCD,     main->ReAnterior,
                main->LoAnterior,       main->ASCIIMode,   main->BinaryMode,        main->Minus};
    }

    // What a disconnection leaves: the caption, empty lists and path labels, and
    // only the "Conexión" command usable.
    void ExpectTheWindowOfAnEndedSession() const
    {
        EXPECT_EQ(main->windowTitle(), QStringLiteral("FTP Quindo - NO CONECTADO"));
        for (PaneList* list : {main->LocalDirectories, main->LocalFiles, main->RemoteDirectories, main->RemoteFiles})
            EXPECT_EQ(list->Count(), 0) << list->objectName().toStdString();
        EXPECT_TRUE(main->LocalPWD->text().isEmpty());
        EXPECT_TRUE(main->RemotePWD->text().isEmpty());
        for (QWidget* control : PaneControls())
            EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
        // These two widgets both reach the connection command; the tests click Image5 and Label7
        // to connect or disconnect.
        EXPECT_TRUE(main->Image5->isEnabled());
        EXPECT_TRUE(main->Label7->isEnabled());
    }

    TempDir programDirectory;
    // Built from programDirectory's path, so it must stay declared after programDirectory: members
    // are initialised in declaration order.
    CurrentDirectory here;
    QList<FTPLogin*> shownDialogs;
    bool activatedDuringLogin = false;
};

TEST_F(SessionControlTest, StartUpLogsInGoesToTheInitialDirectoryAndFillsBothPanes)
{
    // The padding checks trimming: the caption shows "servidor.example" and the directory call is
    // sent as "/pub".
    Login(QStringLiteral("  servidor.example  "), QStringLiteral("  /pub  "));
    StartUp();
    EXPECT_TRUE(activatedDuringLogin) << "set before the dialog, so its activations do not start over";
    EXPECT_EQ(main->windowTitle(), QStringLiteral("FTP Quindo - Conectado a: servidor.example"));
    ASSERT_FALSE(Operations().isEmpty());
    EXPECT_TRUE(Operations().first().startsWith(QStringLiteral("Connect|")));
    // The first call's arguments are not checked; every later call must match exactly, in order.
    EXPECT_EQ(Operations().mid(1), (QStringList{"ChangeDirectory|/pub", "list"}));
    EXPECT_EQ(main->LocalPWD->text(), QString::fromStdString(programDirectory.path().string()));
    EXPECT_EQ(main->RemoteFiles->Count(), 1);
    EXPECT_EQ(recorder.log.count(kLogin), 1);
    EXPECT_EQ(recorder.log.last(), QStringLiteral("yield")) << "the sequence ends by letting events run";
    EXPECT_TRUE(recorder.Messages("exclamation").isEmpty());
    for (QWidget* control : PaneControls())
        EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
    EXPECT_FALSE(recorder.hourglass);
}

TEST_F(SessionControlTest, AFailedInitialDirectoryIsToldAndTheServersOwnIsListed)
{
    struct Row {
        const char* what;
        QString directory;
        std::int16_t code;
        bool callFails;
        QStringList calls;
        QStringList messages;
    };
    // The whitespace-only and empty rows expect no ChangeDirectory at all. The last row shows that
    // a code one below FtpError::FirstFailure raises no message, while CommandRefused or a failed
    // call does.
    const Row rows[] = {
        {"spaces only", QStringLiteral("   "), 0, false, {"list"}, {}},
        {"empty", QString(), 0, false, {"list"}, {}},
        {"entered", QStringLiteral("/pub"), 0, false, {"ChangeDirectory|/pub", "list"}, {}},
        {"refused through the error event",
         QStringLiteral("/pub"),
         FtpError::CommandRefused,
         false,
         {"ChangeDirectory|/pub", "list"},
         {kInitialFailed}},
        {"the call itself failed", QStringLiteral("/pub"), 0, true, {"ChangeDirectory|/pub", "list"}, {kInitialFailed}},
        {"a code below the failures",
         QStringLiteral("/pub"),
         FtpError::FirstFailure - 1,
         false,
         {"ChangeDirectory|/pub", "list"},
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row reuses the same window and fake. connected is cleared so that ToggleConnection
        // opens the login dialog instead of asking about disconnecting.
        ftp->calls.clear();
        ftp->connected = false;
        ftp->errors = {{"ChangeDirectory", row.code}};
        ftp->callFails = {{"ChangeDirectory", row.callFails}};
        recorder.log.clear();
        Login(QStringLiteral("servidor"), row.directory);
        main->ToggleConnection();
        EXPECT_EQ(Operations().mid(1), row.calls);
        EXPECT_EQ(recorder.Messages("exclamation"), row.messages);
        EXPECT_TRUE(main->Label7->isEnabled());
    }
}

TEST_F(SessionControlTest, WithoutAConnectionNothingChangesAndTheSameDialogIsShownAgain)
{
    Login(QString(), QString());
    StartUp();
    // The recorder notes the program's end instead of quitting, so the test can go on and connect
    // afterwards.
    EXPECT_TRUE(recorder.ended) << "the dialog's Cancel ends the program";
    EXPECT_EQ(main->windowTitle(), QStringLiteral("FTP Quindo - Iniciando Conexión"));
    EXPECT_TRUE(Operations().isEmpty());

    Login(QStringLiteral("servidor"), QString());
    main->ToggleConnection();
    // The cancelled dialog and the later successful one are the same object. After the connection,
    // no FTPLogin child of the window is left.
    ASSERT_EQ(shownDialogs.size(), 2);
    EXPECT_EQ(shownDialogs[0], shownDialogs[1]) << "kept while no session came of it";
    EXPECT_TRUE(main->findChildren<FTPLogin*>().isEmpty()) << "destroyed once connected";
}

TEST_F(SessionControlTest, NoToTheDisconnectQuestionChangesNothing)
{
    Login(QStringLiteral("servidor"), QString());
    StartUp();
    ftp->calls.clear();
    recorder.log.clear();
    // The queued answer goes to the next question the recorder is shown, here the disconnect
    // confirmation.
    recorder.answers = {MessageAnswer::No};
    QTest::mouseClick(main->Image5, Qt::LeftButton);
    // The log holds only the question, so No opened no login dialog and showed no other message.
    EXPECT_EQ(recorder.log, QStringList{kDisconnectQuestion});
    EXPECT_TRUE(ftp->calls.empty());
    EXPECT_TRUE(ftp->connected);
    EXPECT_EQ(main->windowTitle(), QStringLiteral("FTP Quindo - Conectado a: servidor"));
    EXPECT_EQ(main->RemoteFiles->Count(), 1);
    EXPECT_FALSE(main->LocalPWD->text().isEmpty());
}

TEST_F(SessionControlTest, DisconnectingEmptiesThePanesAndLeavesOnlyTheConnectionCommand)
{
    Login(QStringLiteral("servidor"), QStringLiteral("/previo"));
    StartUp();
    recorder.answers = {MessageAnswer::Yes};
    QTest::mouseClick(main->Label7, Qt::LeftButton);
    EXPECT_FALSE(ftp->connected);
    EXPECT_EQ(ftp->calls.back(), "Disconnect");
    ExpectTheWindowOfAnEndedSession();

    // The command connects again through a new dialog.
    recorder.log.clear();
    // The dialog is rejected, so the window stays disconnected; the script only checks that the
    // dialog starts out empty.
    recorder.modalScripts.push_back([](QDialog& dialog) {
        auto& login = dynamic_cast<FTPLogin&>(dialog);
        EXPECT_TRUE(login.DirRemoto->text().isEmpty()) << "nothing typed the time before survives";
        login.reject();
    });
    QTest::mouseClick(main->Image5, Qt::LeftButton);
    EXPECT_EQ(recorder.log.count(kLogin), 1);
}

TEST_F(SessionControlTest, ASessionThatCannotBeOpenedAgainEndsAsADisconnectionOnceTheOperationIsOver)
{
    enum class Server { Back, Gone };
    struct Row {
        const char* what;
        std::string operation;
        std::function<void()> act;
        bool logsInAgain;
        Server server;
    };
    // The remote listing now holds the directory "pub" (added below), so a double click on it
    // enters it through ChangeDirectory.
    const auto enterPub = [this] { DoubleClick(*main->RemoteDirectories, "pub"); };
    const Row rows[] = {
        {"entering a directory", "ChangeDirectory", enterPub, true, Server::Gone},
        // The batch lifts the busy lock and lists the local pane once its files are done.
        {"downloading", "GetFile",
         [this] {
             Click(*main->RemoteFiles, "leeme.txt");
             QTest::mouseClick(main->HaciaLocal, Qt::LeftButton);
         },
         true, Server::Gone},
        {"deleting a remote file", "DeleteFile",
         [this] {
             Click(*main->RemoteFiles, "leeme.txt");
             recorder.answers = {MessageAnswer::Yes};
             QTest::mouseClick(main->BorrarRemoto, Qt::LeftButton);
         },
         true, Server::Gone},
        // An upload whose bytes had gone out is not sent again: no login again, only the call's failure.
        {"uploading", "PutFile",
         [this] {
             Click(*main->LocalFiles, "local.txt");
             QTest::mouseClick(main->HaciaRemoto, Qt::LeftButton);
         },
         false, Server::Gone},
        {"entering a directory, logged in again", "ChangeDirectory", enterPub, true, Server::Back},
    };
    // A directory entry does not count as a file, so the RemoteFiles count checked in each row
    // stays at 1.
    ftp->listing.push_back("drwxr-xr-x 2 ana ana 0 Jan 1 00:00 pub\r\n");
    programDirectory.write("local.txt", "l");
    Login(QStringLiteral("servidor"), QString());
    StartUp();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A row that ended the session leaves it closed; the next row logs in again through the
        // "Conexión" command first.
        if (!ftp->connected) {
            Login(QStringLiteral("servidor"), QString());
            QTest::mouseClick(main->Image5, Qt::LeftButton);
        }
        ASSERT_TRUE(ftp->connected);
        ASSERT_EQ(main->RemoteFiles->Count(), 1);
        const bool gone = row.server == Server::Gone;
        if (row.logsInAgain)
            ftp->reconnecting = {row.operation};
        // During the row's operation the fake server drops the session (Gone) or stays connected
        // (Back). Only Gone also makes the operation report NotConnected.
        ftp->during[row.operation] = [this, gone] { ftp->connected = !gone; };
        if (gone)
            ftp->errors = {{row.operation, FtpError::NotConnected}};
        recorder.log.clear();
        row.act();
        // Read before the event loop runs, to show that the caption still reads as connected when
        // the operation returns, and the disconnection only follows afterwards.
        const QString captionAfterTheCall = main->windowTitle();
        // Back in an event loop that waits for the user, as the program's own after each operation.
        QEventLoop idle;
        // Runs events for 100 ms so that whatever the window queued after the operation gets to
        // run.
        QTimer::singleShot(100, &idle, &QEventLoop::quit);
        idle.exec();
        // Cleared before the checks and the login again below, so the injected failure hits only
        // the row's own operation.
        ftp->reconnecting.clear();
        ftp->during.clear();
        ftp->errors.clear();

        if (!gone) {
            EXPECT_EQ(main->windowTitle(), QStringLiteral("FTP Quindo - Conectado a: servidor"));
            EXPECT_EQ(main->RemoteFiles->Count(), 1);
            EXPECT_TRUE(main->RemoteCD->isEnabled());
            continue;
        }
        // The session ends with an error message and a Disconnect call, but without the
        // confirmation question that the command would ask.
        EXPECT_EQ(captionAfterTheCall, QStringLiteral("FTP Quindo - Conectado a: servidor"))
            << "the operation ends first, with its own message";
        EXPECT_FALSE(recorder.Messages(QStringLiteral("exclamation")).isEmpty());
        EXPECT_TRUE(recorder.Messages(QStringLiteral("question")).filter(QStringLiteral("desconectarte")).isEmpty())
            << "nothing is asked";
        EXPECT_EQ(ftp->calls.back(), "Disconnect");
        ExpectTheWindowOfAnEndedSession();

        // "Conexión" then opens the login dialog, as after a disconnection.
        recorder.log.clear();
        Login(QStringLiteral("servidor"), QString());
        QTest::mouseClick(main->Image5, Qt::LeftButton);
        EXPECT_EQ(recorder.log.count(kLogin), 1);
        EXPECT_EQ(main->windowTitle(), QStringLiteral("FTP Quindo - Conectado a: servidor"));
    }
}

}  // namespace
}  // namespace quindo::testing
